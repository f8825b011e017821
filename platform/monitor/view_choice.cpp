// The choice of the view (view_choice.h).
#include "platform/monitor/view_choice.h"

#include <stdio.h>
#include <string.h>

// Opens one view from the table and returns it, or null. A matching name is final, even when its
// view is null or fails to open. Otherwise the walk stops at the first null view, so entries after
// it are reached by name only.
const View* OpenChosenView(const NamedView* Table, int Count, const char* Wanted, const PictureNote& Note) {
  if (Wanted != nullptr && Wanted[0] != 0) {
    for (int I = 0; I < Count; ++I) {
      if (strcmp(Table[I].Name, Wanted) != 0) continue;
      const View* Named = Table[I].Shown;
      return Named != nullptr && Named->Open(Note) ? Named : nullptr;
    }
    char Names[200] = "";
    for (int I = 0; I < Count; ++I) {
      const size_t Length = strlen(Names);
      // Names a, b and c come out as "a, b or c"; a longer list is cut at the array's end.
      snprintf(Names + Length, sizeof Names - Length, "%s%s", I == 0 ? "" : I == Count - 1 ? " or " : ", ",
               Table[I].Name);
    }
    fprintf(stderr, "pcxview: PCXVIEW_VIEW=%.40s names no view (%s): the first that opens shows the picture\n",
            Wanted, Names);
  }
  for (int I = 0; I < Count; ++I) {
    const View* Candidate = Table[I].Shown;
    if (Candidate == nullptr) return nullptr;
    if (Candidate->Open(Note)) return Candidate;
  }
  return nullptr;
}
