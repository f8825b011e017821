// The answers read here:
//   CSI ? Pc ; Ps ... c           primary device attributes; Ps = 4: sixel graphics
//   CSI ? 1 ; 0 ; Pv S            XTSMGRAPHICS: Pv colour registers
//   CSI ? 2 ; 0 ; Pw ; Ph S       XTSMGRAPHICS: the largest sixel image, Pw x Ph pixels
//                                 (asked as the most the terminal ever takes, not the
//                                 most its window takes now: the window may grow)
//   CSI 6 ; Ph ; Pw t             a character cell of Pw x Ph pixels
//   CSI 4 ; Ph ; Pw t             the text area, Pw x Ph pixels
//   APC G i=31 ; OK ST            kitty's graphics protocol, the query's image number 31
//   DCS 1 $ r Ps m ST             DECRQSS of SGR: the foreground set just before, kept in
//                                 24 bits when Ps holds it as it was set (38:2::1:2:3 or
//                                 its forms without the colour space or with semicolons)
// A byte outside any of them is a key typed meanwhile, and so is a CSI of another form
// (platform/host_common/terminal_answer.h), or an SS3 (ESC O): a cursor or function key. Any other string or sequence is
// dropped; an answer longer than the reader holds is dropped whole, as is one with a number
// of more than five digits.
#include "platform/monitor/terminal/terminal_query.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/host_common/terminal_answer.h"
#include "platform/host_common/whole_transfer.h"

#define PCXVIEW_STRING_QUERIES "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[38;2;1;2;3m\033P$qm\033\\\033[0m"
const char TerminalQueries[] = PCXVIEW_STRING_QUERIES "\033[?1;1;0S\033[?2;4;0S\033[16t\033[14t\033[c";

namespace {

// Where TerminalQueries' other queries begin: a terminal known not to take strings (the
// Linux console prints them) is spared kitty's and the colour's, and so is a terminal
// multiplexer (tmux, GNU screen), which passes no string on unless asked, takes an APC string
// it does not know for the window's title, and carries colours its own way.
const size_t StringQueriesLength = sizeof PCXVIEW_STRING_QUERIES - 1;
#undef PCXVIEW_STRING_QUERIES

bool StartsWith(const char* Text, const char* Start) { return strncmp(Text, Start, strlen(Start)) == 0; }

bool TakesNoStrings() {
  const char* Term = getenv("TERM");
  if (Term != nullptr && (strcmp(Term, "linux") == 0 || StartsWith(Term, "screen") || StartsWith(Term, "tmux")))
    return true;
  static const char* const Multiplexers[] = {"TMUX", "STY"};
  for (const char* Name : Multiplexers) {
    const char* Value = getenv(Name);
    if (Value != nullptr && Value[0] != 0) return true;
  }
  return false;
}

enum : uint8_t { Ground, Escape, Csi, String, StringEscape, Overlong, Ss3 };
const uint8_t IsApc = 0x80;  // with String: the string is an APC, worth reading
const uint8_t IsDcs = 0x40;  // with String: the string is a DCS, worth reading
const uint8_t Kind = 0x3F;

const int MostParameters = 16;

// The numbers of a CSI answer; false when it is not a plain list of them.
bool Numbers(const char* Text, int Length, int* Values, int* Count) {
  *Count = 0;
  int Digits = 0, Value = 0;
  for (int I = 0; I <= Length; ++I) {
    if (I == Length || Text[I] == ';') {
      if (*Count == MostParameters) return false;
      Values[(*Count)++] = Value;
      Digits = Value = 0;
      continue;
    }
    if (Text[I] < '0' || Text[I] > '9' || ++Digits > 5) return false;
    Value = Value * 10 + (Text[I] - '0');
  }
  return true;
}

// A whole CSI answer with its final byte; true when it was the device attributes.
bool TakeCsi(TerminalGraphics& G, const char* Held, int Length, char Final) {
  const bool Private = Length > 0 && Held[0] == '?';
  int Values[MostParameters], Count;
  if (!Numbers(Held + Private, Length - Private, Values, &Count)) return false;
  if (Private && Final == 'c') {
    G.Answered = true;
    // The first number is the terminal's class; the features follow it.
    for (int I = 1; I < Count; ++I) G.Sixel = G.Sixel || Values[I] == 4;
    return true;
  }
  if (Private && Final == 'S' && Count >= 3 && Values[1] == 0) {
    if (Values[0] == 1 && Count == 3) G.ColourRegisters = Values[2];
    if (Values[0] == 2 && Count == 4) G.LargestWidth = Values[2], G.LargestHeight = Values[3];
  }
  if (!Private && Final == 't' && Count == 3) {
    if (Values[0] == 6) G.CellHeight = Values[1], G.CellWidth = Values[2];
    if (Values[0] == 4) G.TextHeight = Values[1], G.TextWidth = Values[2];
  }
  return false;
}

void TakeApc(TerminalGraphics& G, const char* Held, int Length) {
  static const char KittyOk[] = "Gi=31;OK";
  if (Length == sizeof KittyOk - 1 && memcmp(Held, KittyOk, sizeof KittyOk - 1) == 0) G.Kitty = true;
}

// The SGR DECRQSS reports: the 24-bit foreground among its parameters, whole, as it was set.
void TakeDcs(TerminalGraphics& G, const char* Held, int Length) {
  static const char Valid[] = "1$r";
  if (Length < 4 || memcmp(Held, Valid, 3) != 0 || Held[Length - 1] != 'm') return;
  static const char* const Forms[] = {"38:2::1:2:3", "38:2:1:2:3", "38;2;1;2;3"};
  const char* Parameters = Held + 3;
  const int Count = Length - 4;
  for (const char* Form : Forms) {
    const int FormLength = static_cast<int>(strlen(Form));
    for (int At = 0; At + FormLength <= Count; ++At) {
      const bool Starts = At == 0 || Parameters[At - 1] == ';';
      const bool Ends = At + FormLength == Count || Parameters[At + FormLength] == ';';
      if (Starts && Ends && memcmp(Parameters + At, Form, static_cast<size_t>(FormLength)) == 0) G.DirectColour = true;
    }
  }
}

int MillisecondsSince(const struct timespec& Start) {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<int>((Now.tv_sec - Start.tv_sec) * 1000 + (Now.tv_nsec - Start.tv_nsec) / 1000000);
}

void Typed(TerminalGraphics& G, int Key) {
  if (G.TypedKey < 0) G.TypedKey = Key;
}

}  // namespace

void StartAnswers(AnswerReader& Reader, TerminalGraphics* Into) {
  *Into = TerminalGraphics{};
  Into->TypedKey = -1;
  Reader.Into = Into;
  Reader.State = Ground;
  Reader.Length = 0;
}

bool ReadAnswerByte(AnswerReader& R, uint8_t Byte) {
  const uint8_t Esc = 0x1B;
  switch (R.State & Kind) {
    case Ground:
      if (Byte == Esc)
        R.State = Escape;
      else
        Typed(*R.Into, Byte);
      return false;
    case Escape:
      R.Length = 0;
      R.State = Byte == '[' ? Csi : Byte == '_' ? String | IsApc : Byte == 'P' ? String | IsDcs : Byte == ']' ? String
              : Byte == 'O' ? Ss3 : Byte == Esc ? Escape : Ground;
      return false;
    case Ss3:
      R.State = Ground;
      Typed(*R.Into, 0);
      return false;
    case Csi:
    case Overlong:
      if (Byte == Esc) {
        R.State = Escape;
      } else if (Byte >= 0x40 && Byte <= 0x7E) {
        const bool Whole = R.State == Csi;
        R.State = Ground;
        // The answers asked for end so; anything else is a key.
        if (!IsTerminalAnswer(R.Length > 0 && R.Held[0] == '?', static_cast<char>(Byte))) {
          Typed(*R.Into, 0);
          return false;
        }
        return Whole && TakeCsi(*R.Into, R.Held, R.Length, static_cast<char>(Byte));
      } else if (Byte >= 0x20 && Byte < 0x40) {
        if (R.Length == sizeof R.Held) R.State = Overlong;
        else R.Held[R.Length++] = static_cast<char>(Byte);
      } else if (Byte >= 0x7F) {
        R.State = Ground;  // not a CSI after all
      }
      return false;
    case String:
      if (Byte == Esc) {
        R.State = static_cast<uint8_t>(StringEscape | (R.State & (IsApc | IsDcs)));
      } else if (Byte == 0x07) {
        R.State = Ground;  // BEL ends an OSC string; nothing asked for ends so
      } else if (R.Length < sizeof R.Held) {
        R.Held[R.Length++] = static_cast<char>(Byte);
      } else {
        R.State = String;  // too long for any answer asked for: read to its end, unheld
        R.Length = sizeof R.Held;
      }
      return false;
    default:  // StringEscape
      if (Byte == '\\') {
        if ((R.State & IsApc) && R.Length < sizeof R.Held) TakeApc(*R.Into, R.Held, R.Length);
        if ((R.State & IsDcs) && R.Length < sizeof R.Held) TakeDcs(*R.Into, R.Held, R.Length);
        R.State = Ground;
        return false;
      }
      R.State = Escape;
      return ReadAnswerByte(R, Byte);
  }
}

void QueryTerminal(int Fd, int WaitMilliseconds, TerminalGraphics* Graphics) {
  AnswerReader Reader;
  StartAnswers(Reader, Graphics);
  // No echo of the answers, and each byte readable as it comes.
  struct termios Saved;
  const bool Quietened = tcgetattr(Fd, &Saved) == 0;
  if (Quietened) {
    struct termios Quiet = Saved;
    Quiet.c_lflag &= ~(ICANON | ECHO | ISIG);
    // An XOFF among the answers is read as a byte, not obeyed: obeyed, it would stop the
    // terminal's output until someone typed an XON.
    Quiet.c_iflag &= ~IXON;
    Quiet.c_cc[VMIN] = 1;
    Quiet.c_cc[VTIME] = 0;
    tcsetattr(Fd, TCSANOW, &Quiet);
  }
  const size_t Skipped = TakesNoStrings() ? StringQueriesLength : 0;
  if (WriteWithin(Fd, TerminalQueries + Skipped, sizeof TerminalQueries - 1 - Skipped, WaitMilliseconds)) {
    struct timespec Start;
    clock_gettime(CLOCK_MONOTONIC, &Start);
    // A terminal that has begun to answer gets longer for the rest; the bound stays. Not once
    // a key has been typed: the user is done with the picture and waits for nothing else.
    bool Begun = false;
    for (;;) {
      const bool Longer = Begun && Graphics->TypedKey < 0;
      const int Left = (Longer ? 10 * WaitMilliseconds : WaitMilliseconds) - MillisecondsSince(Start);
      if (Left <= 0) break;
      struct pollfd Answer = {Fd, POLLIN, 0};
      const int Ready = poll(&Answer, 1, Left);
      if (Ready < 0 && errno == EINTR) continue;
      if (Ready < 0 || (Ready > 0 && !(Answer.revents & POLLIN))) break;
      if (Ready == 0) continue;
      // One byte at a time: whatever follows the last answer (a key) stays for the key wait.
      uint8_t Byte;
      const ssize_t Got = read(Fd, &Byte, 1);
      if (Got < 0 && errno == EINTR) continue;
      if (Got <= 0) break;
      if (ReadAnswerByte(Reader, Byte)) break;
      // Begun: inside a sequence past its ESC; a lone ESC may be the Escape key.
      const uint8_t Reading = Reader.State & Kind;
      Begun = Begun || (Reading != Ground && Reading != Escape);
    }
  }
  if (!Quietened) return;
  if (Graphics->Answered) {
    tcsetattr(Fd, TCSANOW, &Saved);
    return;
  }
  // Late answers are neither shown nor made a line of: only Ctrl-C is a break again.
  struct termios Waiting = Saved;
  Waiting.c_lflag &= ~(ICANON | ECHO);
  Waiting.c_iflag &= ~IXON;
  Waiting.c_cc[VMIN] = 1;
  Waiting.c_cc[VTIME] = 0;
  Graphics->LeftQuiet = tcsetattr(Fd, TCSANOW, &Waiting) == 0;
  Graphics->Before = Saved;
}
