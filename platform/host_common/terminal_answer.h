// The terminal's answers to what the terminal view asks it, told apart from keys: device
// attributes and XTSMGRAPHICS come as CSI ? ... c and CSI ? ... S, window reports as
// CSI ... t, kitty's as an APC string. No key comes so (Shift+F4 is CSI 1 ; 2 S, without the
// question mark). An answer may come late, after the view has stopped waiting for it: the
// key wait then drops it.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_TERMINAL_ANSWER_H
#define PCXVIEW_PLATFORM_HOST_COMMON_TERMINAL_ANSWER_H

// A CSI, by whether its parameters begin with '?' and by its final byte.
inline bool IsTerminalAnswer(bool Private, char Final) {
  return Private ? Final == 'c' || Final == 'S' : Final == 't';
}

#endif
