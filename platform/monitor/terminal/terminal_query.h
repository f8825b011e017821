// What the terminal can draw, asked of the terminal itself. Every query goes out at once
// with primary device attributes last: every terminal answers that one, and in order, so its
// answer ends the wait and a terminal that ignores the others costs no time-out. Only a
// terminal that answers nothing at all waits the time-out out.
//
// The answers are outside input: each is parsed strictly and within fixed bounds, anything
// else is dropped, and nothing of them is echoed or left to be read as a key. What the user
// types meanwhile is not an answer: the first key of it is kept for the key wait.
#ifndef PCXVIEW_PLATFORM_MONITOR_TERMINAL_QUERY_H
#define PCXVIEW_PLATFORM_MONITOR_TERMINAL_QUERY_H

#include <stddef.h>
#include <stdint.h>
#include <termios.h>

struct TerminalGraphics {
  bool Answered;                     // the device attributes came back
  bool Sixel;                        // attribute 4 among them
  bool Kitty;                        // kitty's graphics query answered OK
  bool DirectColour;                 // a 24-bit colour set is kept as it was set
  int ColourRegisters;               // sixel colour registers; 0 when not told
  int LargestWidth, LargestHeight;   // the largest sixel image; 0 when not told
  int CellWidth, CellHeight;         // a character cell in pixels; 0 when not told
  int TextWidth, TextHeight;         // the text area in pixels; 0 when not told
  int TypedKey;  // the first key typed among the answers: its byte, 0 for a cursor or
                 // function key; -1 for none
  // The answers had not all come when the wait ended: the terminal is left without echo or
  // line editing, so that they are not shown when they come, and Before is what it had.
  bool LeftQuiet;
  struct termios Before;
};

// The queries, in the order they are sent: kitty's graphics query, the colour of a 24-bit
// foreground just set (DECRQSS of SGR, then the colours reset), XTSMGRAPHICS for the colour
// registers and the largest image it takes, the cell size, the text area's size, and the
// primary device attributes.
extern const char TerminalQueries[];

// The answers as they arrive, a byte at a time.
struct AnswerReader {
  TerminalGraphics* Into;
  uint8_t State;
  uint8_t Length;
  char Held[96];  // the answer being read: its parameters, or a string's text
};
void StartAnswers(AnswerReader& Reader, TerminalGraphics* Into);
// True once the device attributes, the last answer, have been read.
bool ReadAnswerByte(AnswerReader& Reader, uint8_t Byte);

// Sends the queries to the terminal Fd and reads its answers until the device attributes
// come, or until WaitMilliseconds pass without a byte of answer. The terminal is kept from
// echoing (and from taking Ctrl-C as a break: it is a key) meanwhile and given back its
// settings after; when the answers have not all come, without echo and line editing still
// (LeftQuiet), for whoever reads them later. Bytes after the last answer stay unread.
void QueryTerminal(int Fd, int WaitMilliseconds, TerminalGraphics* Graphics);

#endif
