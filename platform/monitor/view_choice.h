// Which view shows the picture: the one PCXVIEW_VIEW names, else the first of the table that
// opens, in the table's order. Each view that cannot open says why in one line of its own.
#ifndef PCXVIEW_PLATFORM_MONITOR_VIEW_CHOICE_H
#define PCXVIEW_PLATFORM_MONITOR_VIEW_CHOICE_H

#include "platform/monitor/shown_picture.h"
#include "platform/monitor/view.h"

// A view as the user names it; a null View is "none", which shows nothing.
struct NamedView {
  const char* Name;
  const View* Shown;
};

// The view that opened, or null for none. Wanted is PCXVIEW_VIEW's value (null or empty when
// unset): a known name is the only view tried; an unknown one is said in a line on stderr,
// and the table is tried as when unset.
const View* OpenChosenView(const NamedView* Table, int Count, const char* Wanted, const PictureNote& Note);

#endif
