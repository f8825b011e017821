// libchafa, the terminal view's character cells, and terminfo's libtinfo, loaded with dlopen
// when the view draws cells: a run without a terminal, or on one that draws pixels, never
// pays for them. Their headers give the types and the functions' signatures.
#ifndef PCXVIEW_PLATFORM_MONITOR_CHAFA_LIBRARY_H
#define PCXVIEW_PLATFORM_MONITOR_CHAFA_LIBRARY_H

#include <chafa.h>

#define CHAFA_FUNCTIONS(X)                                                                      \
  X(chafa_term_db_get_default) X(chafa_term_db_detect) X(chafa_term_info_have_seq)             \
  X(chafa_canvas_config_new) X(chafa_canvas_config_unref)                                      \
  X(chafa_canvas_config_set_geometry) X(chafa_canvas_config_set_cell_geometry)                 \
  X(chafa_canvas_config_set_canvas_mode) X(chafa_canvas_config_set_pixel_mode)                 \
  X(chafa_canvas_config_set_symbol_map) X(chafa_symbol_map_new) X(chafa_symbol_map_add_by_tags) \
  X(chafa_canvas_new) X(chafa_canvas_unref) X(chafa_canvas_draw_all_pixels) X(chafa_canvas_print)  \
  X(chafa_set_n_threads) X(chafa_get_n_actual_threads)

// The functions the cells use.
struct ChafaLibrary {
#define CHAFA_POINTER(Name) decltype(&::Name) Name;
  CHAFA_FUNCTIONS(CHAFA_POINTER)
#undef CHAFA_POINTER
  // glib's, reached through libchafa; newer glib headers make a macro of it.
  char* (*g_string_free)(GString*, gboolean);
};
extern ChafaLibrary Chafa;

// libchafa loaded, once; false, said in a line on stderr, without it.
bool LoadChafa();
// The number of colours in the terminal's terminfo entry; 0 when it has none, -1 when
// terminfo does not know the terminal.
int TerminfoColours(int Fd);

#endif
