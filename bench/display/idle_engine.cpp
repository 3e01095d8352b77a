// The engine at rest, for bench/display/idle.sh: a 640 x 480 window showing
// one unchanging picture while a script waits for a click, with the system
// thread composing and presenting at its usual pace. Prints the wall-clock
// time (ns since the epoch) at which the first frame of the scene was on the
// screen, then runs until a click or `seconds` have passed.
//
//   display_idle_engine <game folder> <seconds> [noscript]
//
// With "noscript" no scenario runs: the frame is composed and presented by
// the system thread alone, which isolates the display's own cost.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/display.h"
#include "host/host.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "save/save.h"
#include "script/script.h"
#include "tests/script/script_test_util.h"

using namespace orvik;

namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A picture with detail everywhere, so no copy can take a shortcut.
void PaintScene(Plane& p) {
  for (int y = 0; y < p.LogicalHeight(); ++y)
    for (int x = 0; x < p.LogicalWidth(); ++x) {
      std::uint8_t* q = p.PixelAt(x, y);
      q[0] = static_cast<std::uint8_t>(x ^ y);
      q[1] = static_cast<std::uint8_t>(x * 3 + y);
      q[2] = static_cast<std::uint8_t>(y * 2);
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <game folder> <seconds>\n", argv[0]);
    return 2;
  }
  if (!SetCurrentDirectory(argv[1])) {
    std::fprintf(stderr, "cannot enter %s\n", argv[1]);
    return 2;
  }
  const int seconds = std::atoi(argv[2]);
  const bool withScript = !(argc > 3 && std::strcmp(argv[3], "noscript") == 0);
  const std::int64_t startNs = NowNs();
  MarkMainThread();
  OpenMainThreadRequests();
  std::string why;
  if (!StartVideo(false, &why)) {
    std::fprintf(stderr, "no video: %s\n", why.c_str());
    return 1;
  }
  const std::int64_t videoNs = NowNs();
  if (!CreateMainWindow("orvik idle", "", "")) return 1;
  if (std::getenv("ORVIK_IDLE_PHASES")) {
    std::fprintf(stderr, "video %.1f ms, window %.1f ms\n", (videoNs - startNs) / 1e6, (NowNs() - videoNs) / 1e6);
  }
  SetWindowProcedure(DisplayWindowProcedure);
  EnableInput();
  // The scene: plane 2 as the background, made live by the script's frame update.
  Plane* two = PlaneByNumber(2);
  PaintScene(*two);
  BackGround& bg = LayerTables().pendingBackground;
  bg.BGPlaneNum = 2;
  bg.DstWidth = bg.SrcWidth = 640;
  bg.DstHeight = bg.SrcHeight = 480;
  bg.BGFade = 255;
  // The scenario: show the scene with a cut, then wait for a click the way
  // scenario writers do, polling every 10 ms.
  const std::string body = test::CompileScript(
      "50(\"_r\",0)\r\n50(\"_x\",0)\r\n50(\"_y\",0)\r\n4(0,\"\",0,0,1)\r\n"
      "123(_r,1,=){\r\n34(0,_r,_x,_y,1)\r\n46(10)\r\n}\r\n%");
  MakeDirectory("Script");
  if (!WriteWholeFile("Script/IniScriptPri.dat", body.data(), body.size())) return 1;
  if (withScript && !StartScriptEngine(nullptr, nullptr, nullptr)) return 1;
  if (!withScript) LayerTables().liveBackground = bg;  // shown by the next composition
  std::atomic<bool> run{true};
  SystemThreadHooks hooks;
  hooks.mayRun = [&] { return run.load(); };
  hooks.composeAndPresent = ComposeAndPresentFrame;
  hooks.compositionHeld = CompositionHeldByScript;
  if (!StartSystemThread(hooks)) return 1;

  // The host's loop waits 20 ms for an event; ORVIK_IDLE_WAIT_MS tries others.
  const char* waitSetting = std::getenv("ORVIK_IDLE_WAIT_MS");
  const int waitMs = waitSetting ? std::max(1, std::atoi(waitSetting)) : 20;
  const std::uint32_t start = TickCount();
  bool reported = false;
  int counter = 0;
  bool scriptSeen = false;  // thread 0 may take a moment to come up
  while (TickCount() - start < static_cast<std::uint32_t>(seconds) * 1000u) {
    const bool alive = withScript && ScriptThreadAlive(0);
    if (scriptSeen && !alive) break;  // the click ended the scenario
    scriptSeen = scriptSeen || alive;
    RunMainThreadRequests();
    Event e;
    if (!WaitForEvent(&e, waitMs)) {
      counter = 0;
    } else if (e.kind == EventKind::kQuit) {
      break;
    } else if (e.kind != EventKind::kWake) {
      DisplayWindowProcedure(e);
      if (++counter % 4 == 0) SleepMs(10);
    }
    BgrImage front;
    if (!reported && ReadFrontBuffer(&front) && front.pixels[(7 * 640 + 5) * 3 + 1] == 5 * 3 + 7 &&
        front.pixels[(7 * 640 + 5) * 3] == (5 ^ 7)) {
      std::printf("first-frame-ns %lld\n", static_cast<long long>(NowNs()));
      std::fflush(stdout);
      reported = true;
    }
  }
  run.store(false);
  WaitSystemThread(3000);
  RequestEngineStop();
  StopScriptEngine(nullptr);
  CloseMainThreadRequests();
  ReleaseDisplay(nullptr);
  StopVideo();
  return 0;
}
