// The link's messages as the monitor takes them (monitor_link.h): the picture's note first,
// then what the VGA shows, each put into the monitor's copy (shown_picture.h) and passed to
// the view, and the key wait answered. They come from another process: every count and
// place in them is checked against the copy's bounds, and a message of no known kind ends
// the link.
#ifndef PCXVIEW_PLATFORM_MONITOR_LINK_MESSAGES_H
#define PCXVIEW_PLATFORM_MONITOR_LINK_MESSAGES_H

#include "platform/monitor/shown_picture.h"
#include "platform/monitor/view.h"

// The first message; false when the link ends or sends something else first.
bool ReceivePictureNote(PictureNote* Note);
// One message, put to the view; false when the link has ended or the message is none of the
// known ones.
bool ServeMessage(const View& Into);

#endif
