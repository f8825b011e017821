// What a user waits for: from the exec of a viewer to the first moment its window shows the
// picture's pixels, read back from the X server. Also the process tree's resident memory and
// CPU time once the picture is shown and every process of the tree sleeps.
//
//   time_to_picture [--idle] EXPECTED.ppm COMMAND [ARG...]
//
// EXPECTED.ppm is the picture's 320 x 200 pixels (P6, maxval 255). A window shows it when,
// sampled at the centre of each of the picture's pixels, the largest area of 4:3 or of 16:10
// centred in the window matches within a small tolerance (pcxview shows 6-bit DAC colours,
// other viewers the file's 8-bit palette). The window's contents are read again each time
// the server reports damage to it (the DAMAGE extension), so nothing polls.
//
// Prints one line: milliseconds to the picture, the tree's resident KB, the tree's CPU
// milliseconds, those of the tree's pcxview-monitor process (0 when there is none), and with
// --idle the tree's CPU milliseconds in the second that follows, while the picture waits
// (else -1).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

const int Width = 320, Height = 200, Tolerance = 4;
const int GiveUpMilliseconds = 20000;

unsigned char Expected[Width * Height * 3];

double Milliseconds() {
  timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return Now.tv_sec * 1e3 + Now.tv_nsec / 1e6;
}

bool ReadPpm(const char* Path) {
  FILE* File = fopen(Path, "rb");
  if (File == nullptr) return false;
  int W, H, Max;
  const bool Ok = fscanf(File, "P6 %d %d %d", &W, &H, &Max) == 3 && W == Width && H == Height &&
                  Max == 255 && fgetc(File) != EOF && fread(Expected, sizeof Expected, 1, File) == 1;
  fclose(File);
  return Ok;
}

// The channel of a pixel value under a mask, as 8 bits.
int Channel(unsigned long Pixel, unsigned long Mask) {
  if (Mask == 0) return 0;
  int Shift = 0;
  while (!((Mask >> Shift) & 1)) ++Shift;
  const unsigned long Max = Mask >> Shift;
  return static_cast<int>(((Pixel & Mask) >> Shift) * 255 / Max);
}

bool Near(int A, int B) { return A - B <= Tolerance && B - A <= Tolerance; }

// The picture in the largest Aspect area centred in the image.
bool Shows(XImage* Image, int AspectW, int AspectH) {
  int AreaW = Image->width, AreaH = Image->width * AspectH / AspectW;
  if (AreaH > Image->height) {
    AreaH = Image->height;
    AreaW = Image->height * AspectW / AspectH;
  }
  if (AreaW < Width || AreaH < Height) return false;
  const int Left = (Image->width - AreaW) / 2, Top = (Image->height - AreaH) / 2;
  for (int Y = 0; Y < Height; ++Y) {
    const int Row = Top + (2 * Y + 1) * AreaH / (2 * Height);
    for (int X = 0; X < Width; ++X) {
      const unsigned long Pixel = XGetPixel(Image, Left + (2 * X + 1) * AreaW / (2 * Width), Row);
      const unsigned char* Want = Expected + 3 * (Y * Width + X);
      if (!Near(Channel(Pixel, Image->red_mask), Want[0]) ||
          !Near(Channel(Pixel, Image->green_mask), Want[1]) ||
          !Near(Channel(Pixel, Image->blue_mask), Want[2]))
        return false;
    }
  }
  return true;
}

bool Failed;
int IgnoreError(Display*, XErrorEvent*) {
  Failed = true;
  return 0;
}

// The window's contents through shared memory, so that a look costs the server one copy and
// does not hold up the viewer it is looking at. The segment is made, attached and touched
// before the viewer starts, as large as the screen.
XShmSegmentInfo ShotShm;

bool PrepareShot(Display* X) {
  const size_t Bytes = static_cast<size_t>(DisplayWidth(X, DefaultScreen(X))) * DisplayHeight(X, DefaultScreen(X)) * 4;
  ShotShm.shmid = shmget(IPC_PRIVATE, Bytes, IPC_CREAT | 0600);
  if (ShotShm.shmid < 0) return false;
  ShotShm.shmaddr = static_cast<char*>(shmat(ShotShm.shmid, nullptr, 0));
  shmctl(ShotShm.shmid, IPC_RMID, nullptr);
  if (ShotShm.shmaddr == reinterpret_cast<char*>(-1)) return false;
  memset(ShotShm.shmaddr, 0, Bytes);
  ShotShm.readOnly = False;
  if (!XShmAttach(X, &ShotShm)) return false;
  // One read of the whole screen, so that the server has touched the segment's pages too.
  XImage* Screen = XShmCreateImage(X, DefaultVisual(X, DefaultScreen(X)), static_cast<unsigned>(DefaultDepth(X, DefaultScreen(X))),
                                   ZPixmap, ShotShm.shmaddr, &ShotShm, static_cast<unsigned>(DisplayWidth(X, DefaultScreen(X))),
                                   static_cast<unsigned>(DisplayHeight(X, DefaultScreen(X))));
  const bool Read = Screen != nullptr && XShmGetImage(X, DefaultRootWindow(X), Screen, 0, 0, AllPlanes);
  if (Screen != nullptr) {
    Screen->data = nullptr;
    XDestroyImage(Screen);
  }
  return Read;
}

XImage* ReadWindow(Display* X, Window W, const XWindowAttributes& Attributes) {
  static XImage* Shot;
  if (Shot != nullptr) {
    Shot->data = nullptr;
    XDestroyImage(Shot);
  }
  Shot = XShmCreateImage(X, Attributes.visual, static_cast<unsigned>(Attributes.depth), ZPixmap,
                         ShotShm.shmaddr, &ShotShm, static_cast<unsigned>(Attributes.width),
                         static_cast<unsigned>(Attributes.height));
  Failed = false;
  const bool Read = Shot != nullptr && XShmGetImage(X, W, Shot, 0, 0, AllPlanes);
  XSync(X, False);
  if (Read && !Failed) return Shot;
  // A window partly off the screen, or of another depth than the screen: through the socket.
  static XImage* Copy;
  if (Copy != nullptr) XDestroyImage(Copy);
  Copy = XGetImage(X, W, 0, 0, static_cast<unsigned>(Attributes.width), static_cast<unsigned>(Attributes.height),
                   AllPlanes, ZPixmap);
  return Copy;
}

bool WindowShowsPicture(Display* X, Window W) {
  XWindowAttributes Attributes;
  if (!XGetWindowAttributes(X, W, &Attributes) || Attributes.map_state != IsViewable ||
      Attributes.width < Width || Attributes.height < Height ||
      Attributes.width > DisplayWidth(X, DefaultScreen(X)) || Attributes.height > DisplayHeight(X, DefaultScreen(X)))
    return false;
  XImage* Image = ReadWindow(X, W, Attributes);
  return Image != nullptr && (Shows(Image, 4, 3) || Shows(Image, 16, 10));
}

struct Process {
  int Pid, Parent;
  char State;
  char Name[64];
  long ResidentKb;
  double CpuMilliseconds;
};

bool ReadProcess(int Pid, Process* P) {
  char Path[64], Text[1024];
  snprintf(Path, sizeof Path, "/proc/%d/stat", Pid);
  FILE* File = fopen(Path, "r");
  if (File == nullptr) return false;
  const size_t Got = fread(Text, 1, sizeof Text - 1, File);
  fclose(File);
  Text[Got] = 0;
  char* Open = strchr(Text, '(');
  char* Close = strrchr(Text, ')');
  if (Open == nullptr || Close == nullptr) return false;
  P->Pid = Pid;
  snprintf(P->Name, sizeof P->Name, "%.*s", static_cast<int>(Close - Open - 1), Open + 1);
  if (sscanf(Close + 2, "%c %d", &P->State, &P->Parent) != 2) return false;
  // Resident memory from status.
  snprintf(Path, sizeof Path, "/proc/%d/status", Pid);
  P->ResidentKb = 0;
  if ((File = fopen(Path, "r")) != nullptr) {
    while (fgets(Text, sizeof Text, File))
      if (sscanf(Text, "VmRSS: %ld", &P->ResidentKb) == 1) break;
    fclose(File);
  }
  // The whole process's CPU clock: its threads that have ended counted too (a window opens in
  // one of its own), which schedstat, the main thread's alone, leaves out.
  clockid_t Clock;
  timespec Cpu;
  P->CpuMilliseconds = 0;
  if (clock_getcpuclockid(Pid, &Clock) == 0 && clock_gettime(Clock, &Cpu) == 0)
    P->CpuMilliseconds = Cpu.tv_sec * 1e3 + Cpu.tv_nsec / 1e6;
  return true;
}

// The process Root and all its descendants.
std::vector<Process> Tree(int Root) {
  std::vector<Process> All, Found;
  DIR* Proc = opendir("/proc");
  while (dirent* Entry = readdir(Proc)) {
    Process P;
    const int Pid = atoi(Entry->d_name);
    if (Pid > 0 && ReadProcess(Pid, &P)) All.push_back(P);
  }
  closedir(Proc);
  for (const Process& P : All)
    if (P.Pid == Root) Found.push_back(P);
  for (size_t I = 0; I < Found.size(); ++I)
    for (const Process& P : All)
      if (P.Parent == Found[I].Pid) Found.push_back(P);
  return Found;
}

}  // namespace

int main(int Argc, char** Argv) {
  const bool MeasureIdle = Argc > 1 && strcmp(Argv[1], "--idle") == 0;
  if (MeasureIdle) {
    --Argc;
    ++Argv;
  }
  if (Argc < 3 || !ReadPpm(Argv[1])) {
    fprintf(stderr, "usage: time_to_picture [--idle] EXPECTED.ppm COMMAND [ARG...] (320 x 200, P6, maxval 255)\n");
    return 2;
  }
  Display* X = XOpenDisplay(nullptr);
  int DamageEvent, DamageError;
  if (X == nullptr || !XDamageQueryExtension(X, &DamageEvent, &DamageError) || !XShmQueryExtension(X)) {
    fprintf(stderr, "time_to_picture: no local X display with the DAMAGE and MIT-SHM extensions\n");
    return 2;
  }
  XSetErrorHandler(IgnoreError);  // a window may be gone by the time it is looked at
  if (!PrepareShot(X)) {
    fprintf(stderr, "time_to_picture: no shared memory with the X server\n");
    return 2;
  }
  XSelectInput(X, DefaultRootWindow(X), SubstructureNotifyMask);
  XSync(X, False);

  const double Start = Milliseconds();
  const pid_t Child = fork();
  if (Child == 0) {
    const int Null = open("/dev/null", O_RDWR);
    dup2(Null, 0);
    dup2(Null, 1);
    execvp(Argv[2], Argv + 2);
    _exit(127);
  }

  std::vector<Window> Mapped;
  bool Changed = false;  // since the last look
  double Shown = -1;
  while (Shown < 0) {
    if (!XPending(X)) {
      pollfd Wait = {ConnectionNumber(X), POLLIN, 0};
      if (poll(&Wait, 1, GiveUpMilliseconds) <= 0 || waitpid(Child, nullptr, WNOHANG) != 0) break;
      continue;
    }
    XEvent Event;
    XNextEvent(X, &Event);
    if (Event.type == MapNotify) {
      Mapped.push_back(Event.xmap.window);
      XDamageCreate(X, Event.xmap.window, XDamageReportNonEmpty);
      Changed = true;
    } else if (Event.type == DamageEvent + XDamageNotify) {
      XDamageSubtract(X, reinterpret_cast<XDamageNotifyEvent*>(&Event)->damage, None, None);
      Changed = true;
    }
    // Only after the events that queued meanwhile: each look reads the whole window.
    if (!Changed || XPending(X)) continue;
    Changed = false;
    for (Window W : Mapped)
      if (WindowShowsPicture(X, W)) Shown = Milliseconds() - Start;
  }
  if (Shown < 0) {
    fprintf(stderr, "time_to_picture: %s never showed the picture\n", Argv[2]);
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
    return 1;
  }

  // The tree once it waits: every process asleep (a few looks, while it settles).
  std::vector<Process> Processes;
  for (int Look = 0; Look < 200; ++Look) {
    Processes = Tree(Child);
    bool Asleep = true;
    for (const Process& P : Processes) Asleep = Asleep && P.State == 'S';
    if (Asleep) break;
    usleep(5000);
  }
  long ResidentKb = 0;
  double Cpu = 0, MonitorCpu = 0;
  for (const Process& P : Processes) {
    ResidentKb += P.ResidentKb;
    Cpu += P.CpuMilliseconds;
    if (strcmp(P.Name, "pcxview-monitor") == 0) MonitorCpu = P.CpuMilliseconds;
  }
  // With --idle, a second later too: what the wait itself costs.
  double Idle = -1;
  if (MeasureIdle) {
    usleep(1000000);
    Idle = -Cpu;
    for (const Process& P : Tree(Child)) Idle += P.CpuMilliseconds;
  }
  printf("%.1f %ld %.1f %.1f %.1f\n", Shown, ResidentKb, Cpu, MonitorCpu, Idle);
  kill(Child, SIGTERM);
  waitpid(Child, nullptr, 0);
  return 0;
}
