// Playback: the records of a demo fed through the receive step when they
// are due, with the engine in the client role, and the console player's
// view gliding between the camera records.
#include <cstdint>
#include <cstdio>

#include "engine/core/base/m_args.h"
#include "engine/core/main/bw_loop.h"
#include "engine/core/main/bw_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/client/cl_main.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/demo/demo.h"
#include "engine/net/demo/demo_file.h"
#include "engine/net/demo/demo_local.h"
#include "engine/net/msgbuf/net_packets.h"
#include "engine/render/main/gl_main.h"
#include "kv/console.h"
#include "kv/map.h"
#include "kv/world.h"

namespace {
constexpr fixed_t Z_MARK = 1;  // the z base before the first camera record
constexpr int GAME_DEMO_END = 3;  // the game's world event at the end of a demo

struct Playback {
  LZFile* file;
  bool firstRecord;
  int baseTic;
  int startTic;
  double startSeconds;
  float savedFov;
  DemoRecord next;  // read ahead, so that a damaged record is found before it is due
  DemoReadStatus nextStatus;
  bool damaged;  // playback ended at a record that could not be read
  // Camera interpolation.
  fixed_t xStep, yStep, zStep;
  bool onGround;
  fixed_t zBase, zAccum;
  int32_t angleStep;
  float lookStep;
  fixed_t ring[3][2];  // the last (dx, dy) moves by game tic modulo 3
};
Playback play;

int DemoTic() { return bw_tics.demoTic; }

// Heights from a demo wrap as the 32-bit values they are.
fixed_t Add(fixed_t a, fixed_t b) { return static_cast<fixed_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

EnginePlayer* ConsolePlayer() { return BW_GetPlayerRecord(bw_values.consolePlayer & 15); }

void TellGame(int parameter) {
  if (gx.NetWorldEvent) gx.NetWorldEvent(GAME_DEMO_END, parameter, nullptr);
}

void ReadNext() { play.nextStatus = Demo_ReadRecord(play.file, &play.next); }

// Moves the console player's object by (dx, dy) to the height z.
void MoveCamera(fixed_t dx, fixed_t dy, fixed_t z, bool onGround) {
  EnginePlayer* pl = ConsolePlayer();
  MobjBase* mo = pl->mo;
  if (!mo) return;
  fixed_t* slot = play.ring[static_cast<uint32_t>(bw_values.gameTic) % 3];
  slot[0] = dx;
  slot[1] = dy;
  mo->momx = static_cast<fixed_t>((static_cast<int64_t>(play.ring[0][0]) + play.ring[1][0] + play.ring[2][0]) / 3);
  mo->momy = static_cast<fixed_t>((static_cast<int64_t>(play.ring[0][1]) + play.ring[1][1] + play.ring[2][1]) / 3);
  if (dx || dy) {
    P_DetachMobj(mo);
    mo->x = Add(mo->x, dx);
    mo->y = Add(mo->y, dy);
    P_AttachMobj(mo, DDLINK_SECTOR | DDLINK_BLOCKMAP);
  }
  if (Subsector* ss = R_SubsectorAtPoint(mo->x, mo->y); ss && ss->sector) {
    mo->floorz = ss->sector->floorHeight;
    mo->ceilingz = ss->sector->ceilingHeight;
  }
  if (onGround) {
    mo->z = Add(z, -1);
    pl->viewHeight = 1;
  } else {
    mo->z = z;
    pl->viewHeight = 0;
  }
}

void EndWithProblem(DemoReadStatus status) {
  Con_Log("Demo_ReadMessage: %s; playback ends.\n", Demo_ReadProblem(status));
  play.damaged = true;
}

// The end of a program started for one demo: a demo that broke off at a
// damaged record ends it as a failure.
[[noreturn]] void EndProgram(bool damaged) {
  if (!damaged) Sys_Exit();
  Con_Log("The demo broke off at a damaged record; quitting.\n");
  Sys_ExitWithStatus(1);
}
}  // namespace

int Demo_BeginPlayback(const char* name) {
  if (bw_values.playback || bw_values.netGame || bw_values.isClient || Demo_AnyRecording()) return 0;
  LZFile* file = Demo_OpenFile("Demo_BeginPlayback", name, "rp");
  if (!file) return 0;
  // The first record must be whole and a handshake, or the engine is left
  // as it was.
  play.file = file;
  ReadNext();
  const char* problem = nullptr;
  if (play.nextStatus == DEMO_RECORD_END) problem = "the demo holds no records";
  else if (play.nextStatus != DEMO_RECORD_OK) problem = Demo_ReadProblem(play.nextStatus);
  else if (play.next.message[0] != psv_handshake) problem = "the demo does not begin with a handshake";
  if (problem) {
    Con_Log("Demo_BeginPlayback: \"%s\" cannot be played: %s.\n", name, problem);
    LZ_Close(file);
    play.file = nullptr;
    return 0;
  }
  play.savedFov = cameraFov;
  play.startTic = DemoTic();
  play.xStep = play.yStep = play.zStep = 0;
  play.angleStep = 0;
  play.lookStep = 0;
  play.zBase = Z_MARK;
  play.zAccum = 0;
  for (auto& move : play.ring) move[0] = move[1] = 0;
  bw_values.playback = 1;
  bw_values.isServer = 0;
  bw_values.isClient = 1;
  Cl_ConnectionMade();
  play.firstRecord = true;
  play.damaged = false;
  if (ArgPresent("-timedemo")) {
    framesShown = 0;
    play.startSeconds = Sys_ElapsedSeconds();
  }
  return 1;
}

void Demo_EndPlayback() {
  if (!bw_values.playback) return;
  int tics = DemoTic() - play.startTic;
  const bool damaged = play.damaged;
  play.damaged = false;
  Con_Log("Demo was %.2f seconds (%i tics) long.\n", tics / 35.0, tics);
  bw_values.playback = 0;
  LZ_Close(play.file);
  play.file = nullptr;
  cameraFov = play.savedFov;
  Net_StopGame();
  if (ArgPresent("-timedemo")) {
    double t = Sys_ElapsedSeconds() - play.startSeconds;
    if (t == 0) t = 1;
    Con_Log("Timedemo results: ");
    Con_Log("%i game tics in %.1f seconds\n", framesShown, t);
    Con_Log("%f FPS\n", framesShown / t);
    // The log is standard output; the one who asked for the figures reads
    // them on the terminal.
    fprintf(stderr, "Timedemo results: %i game tics in %.1f seconds\n%f FPS\n", framesShown, t, framesShown / t);
    EndProgram(damaged);
  }
  if (ArgPresent("-playdemo")) EndProgram(damaged);
}

int Demo_ReadMessage() {
  if (!bw_values.playback) return 0;
  if (play.nextStatus != DEMO_RECORD_OK) {
    if (play.nextStatus != DEMO_RECORD_END) EndWithProblem(play.nextStatus);
    Demo_EndPlayback();
    TellGame(0);
    return 0;
  }
  if (play.firstRecord) {
    play.firstRecord = false;
    play.baseTic = DemoTic();
  }
  if (Net_StampDiff((DemoTic() - play.baseTic) & 0xFF, play.next.tic) < 0) return 0;  // not due yet
  Net_SetReceived(&netBuffer, play.next.message, play.next.size);
  netBuffer.player = 0;
  ReadNext();
  return 1;
}

void Demo_ReadCamera() {
  if (!bw_values.playback) return;  // camera records travel in demos only
  EnginePacket p;
  if (const char* why = Net_ReadPacket(&p, 0, true)) {
    Con_Log("Demo_ReadCamera: a camera record was dropped: %s.\n", why);
    return;
  }
  EnginePlayer* pl = ConsolePlayer();
  MobjBase* mo = pl->mo;
  if (!mo) return;
  const CameraRecord& c = p.camera;
  int n = p.type == pkt_democam_resume ? 1 : 3;
  play.zBase = Add(play.zBase, play.zAccum);
  play.onGround = c.flags & 1;
  if (c.flags & 4) pl->flags |= EPF_CAMERA;
  else pl->flags &= ~EPF_CAMERA;
  play.xStep = static_cast<fixed_t>((static_cast<int64_t>(c.x) - mo->x) / n);
  play.yStep = static_cast<fixed_t>((static_cast<int64_t>(c.y) - mo->y) / n);
  play.zStep = static_cast<fixed_t>((static_cast<int64_t>(c.z) - play.zBase) / 3);
  angle_t angle = static_cast<angle_t>(static_cast<uint16_t>(c.angle)) << 16;
  float look = c.lookDir * 0.003357036f;
  if (c.flags & 2) cameraFov = c.fov * 0.0054933317f;
  bool marked = play.zBase == Z_MARK;
  if (n == 1 || marked) {
    pl->clAngle = angle;
    pl->clLookDir = look;
    play.angleStep = 0;
    play.lookStep = 0;
  } else {
    play.angleStep = static_cast<int32_t>(angle - pl->clAngle) / n;
    play.lookStep = (look - pl->clLookDir) / n;
  }
  if (marked) {
    play.zBase = c.z;
    play.zStep = 0;
  }
  play.zAccum = 0;
  if (n == 1) {
    play.zBase = c.z;
    MoveCamera(play.xStep, play.yStep, c.z, play.onGround);
    pl->viewZ = c.z;
    play.xStep = play.yStep = play.zStep = 0;
  }
}

void Demo_TickPlayback() {
  EnginePlayer* pl = ConsolePlayer();
  pl->clAngle += static_cast<angle_t>(play.angleStep);
  pl->clLookDir += play.lookStep;
  MoveCamera(play.xStep, play.yStep, Add(play.zBase, play.zAccum), play.onGround);
  play.zAccum = Add(play.zAccum, play.zStep);
}

void Demo_TicUpdate() {
  if (bw_values.playback) Demo_TickPlayback();
  else Demo_TickRecorders();
}
