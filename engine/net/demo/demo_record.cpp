// Recording: one file per recorded player, written record by record as the
// messages for that player pass the transmit and receive steps.
#include <cstring>

#include "engine/core/base/m_misc.h"
#include "engine/core/main/bw_loop.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/demo/demo.h"
#include "engine/net/demo/demo_file.h"
#include "engine/net/demo/demo_local.h"
#include "engine/net/msgbuf/net_packets.h"
#include "engine/net/server/sv_main.h"
#include "engine/render/main/gl_main.h"
#include "kv/console.h"
#include "kv/world.h"

namespace {
constexpr int CAMERA_INTERVAL = 3;  // tics between camera records
constexpr int PKT_GAME_MESSAGE = 67;  // the game's HUD message, left out while paused

// One slot per player. The file is open as long as recording is set, and pauseTic means something
// only while paused is set.
struct Recorder {
  LZFile* file;
  bool recording;
  bool paused;
  bool firstRecord;
  bool handshakeWritten;
  // Demo_ResumeRecording moves this forward by the length of the pause, so DemoTic() - startTic
  // counts recorded time only.
  int startTic;
  int pauseTic;
  int cameraCountdown;  // 0..2
  float lastFov;        // -1 at start: the first camera record carries it
};
Recorder recorders[MAXPLAYERS];

bool ValidPlayer(int player) { return player >= 0 && player < MAXPLAYERS; }

EnginePlayer* Player(int i) { return BW_GetPlayerRecord(i); }

int DemoTic() { return bw_tics.demoTic; }

// A float scaled into a short as the record holds it, truncated and kept
// inside the short's range.
int16_t ScaledShort(float value, float scale) {
  float v = value * scale;
  // Written as a negated comparison so that a NaN also ends here; converting a NaN or an
  // out-of-range float to an integer is undefined. In range, 90 * 182.0389 = 16383.5 becomes
  // 16383.
  if (!(v > -32768.f)) return -32768;
  if (v > 32767.f) return 32767;
  return static_cast<int16_t>(v);
}

void Write(int player) {
  Recorder& r = recorders[player];
  if (!r.recording) return;
  int type = netBuffer.type;
  // Demo_BeginPlayback refuses a demo whose first record is not a handshake, so earlier messages
  // are dropped.
  if (!r.handshakeWritten) {
    if (type != psv_handshake) return;  // nothing before the first handshake
    r.handshakeWritten = true;
  }
  // Other message types are still recorded during a pause, all stamped with the tic at which it
  // began.
  if (r.paused && (type == psv_sound || type == PKT_GAME_MESSAGE)) return;
  int tic = 0;
  if (r.firstRecord) {
    r.firstRecord = false;
    r.startTic = DemoTic();
  } else {
    // The first record defines tic 0. Started at 500 and paused at 506, a message at 508 gets 6;
    // without a pause, one 300 tics in gets 300 & 0xFF = 44.
    tic = ((r.paused ? r.pauseTic : DemoTic()) - r.startTic) & 0xFF;
  }
  // Demo_WriteRecord also returns false for a message over its limit, which would stop the whole
  // recording. Here just the one message is left out.
  if (netBuffer.length > NETBUFFER_MAXDATA) {
    Con_Log("Demo_WriteMessage: a message of type %d (%d bytes) is larger than a demo record; not recorded.\n",
            type, netBuffer.length);
    return;
  }
  if (!Demo_WriteRecord(r.file, tic, &netBuffer)) {
    Con_Log("Demo_WriteMessage: the demo of player %i could not be written; recording stopped.\n", player);
    Demo_EndRecording(player);
  }
}
}  // namespace

void Demo_MakeDirectory() { M_MakeDirectories(DEMO_DIRECTORY); }

LZFile* Demo_OpenFile(const char* who, const char* name, const char* mode) {
  char path[DEMO_PATH_SIZE];
  const char* why = nullptr;
  if (!Demo_FilePath(name, path, &why)) {
    Con_Log("%s: \"%s\" is refused: %s.\n", who, name ? name : "", why);
    return nullptr;
  }
  LZFile* file = LZ_Open(path, mode);
  if (!file && mode[0] == 'r' && M_FileReadable(path))
    Con_Log("%s: \"%s\" is not a demo file of this engine.\n", who, name);
  return file;
}

// The range check comes before the table access, and the end, pause, resume and camera functions
// rely on it for their own player argument.
bool Demo_IsRecording(int player) { return ValidPlayer(player) && recorders[player].recording; }
bool Demo_IsPaused(int player) { return Demo_IsRecording(player) && recorders[player].paused; }
bool Demo_AnyRecording() {
  for (const Recorder& r : recorders)
    if (r.recording) return true;
  return false;
}

int Demo_BeginRecording(const char* name, int player) {
  // The refusals here come before the file is opened, so a call they turn down touches no file.
  if (!ValidPlayer(player) || recorders[player].recording || bw_values.playback) return 0;
  if (player == 0 && bw_values.dedicated) return 0;
  if (!Player(player)->inGame) return 0;
  LZFile* file = Demo_OpenFile("Demo_BeginRecording", name, "wp");
  if (!file) return 0;
  Recorder& r = recorders[player];
  // Clears what an earlier recording left in the slot, including handshakeWritten and the camera
  // countdown.
  r = Recorder{};
  r.file = file;
  r.recording = true;
  r.firstRecord = true;
  r.lastFov = -1;
  if (bw_values.isServer) {
    // The handshake, the player infos and the game state go only into the
    // demo; the player's next frame goes out at once.
    netClients[player].lastFrameTic = -1;
    // The recorder must already be marked as recording, since Write would otherwise drop the
    // handshake that Sv_Handshake produces. Sending has to be allowed again right afterwards.
    Net_AllowSending(false);
    Sv_Handshake(player, 0);
    Net_AllowSending(true);
  } else if (bw_values.isClient) {
    // The server answers with a handshake, recorded as it arrives.
    Net_BeginMessage(pcl_hello);
    Net_WriteLong(static_cast<int32_t>(Net_LocalClientId()));
    Net_TransmitBuffer(0, SPF_RELIABLE);
  }
  return 1;
}

void Demo_EndRecording(int player) {
  if (!Demo_IsRecording(player)) return;
  Recorder& r = recorders[player];
  // Closing can fail even when each earlier write succeeded, so its result decides whether the
  // demo is complete.
  if (LZ_Close(r.file) != 0)
    Con_Log("Demo_EndRecording: the demo of player %i could not be written completely.\n", player);
  r.file = nullptr;
  r.recording = r.paused = false;
}

void Demo_PauseRecording(int player) {
  // A second pause is ignored, which keeps pauseTic at the moment the first one began.
  if (!Demo_IsRecording(player) || recorders[player].paused) return;
  recorders[player].pauseTic = DemoTic();
  recorders[player].paused = true;
}

void Demo_ResumeRecording(int player) {
  if (!Demo_IsPaused(player)) return;
  Recorder& r = recorders[player];
  // Must run while paused is still set: that selects the resume type in Demo_WriteCamera and makes
  // Write stamp the record with pauseTic.
  Demo_WriteCamera(player);  // type 20: the camera jumps to where the player is now
  r.paused = false;
  // Started at 500, paused at 506 and resumed at 520, startTic becomes 514, so a message at 521 is
  // stamped 7, one tic after the pause point.
  r.startTic += DemoTic() - r.pauseTic;
}

void Demo_WriteMessage(int player) {
  if (player == -1) {
    for (int i = 0; i < MAXPLAYERS; i++) Write(i);
  } else if (ValidPlayer(player)) {
    Write(player);
  }
}

// The record is built as an ordinary message and reaches the file through the transmit step, so do
// not call this while another message is being put together. Without a map object nothing is
// written.
void Demo_WriteCamera(int player) {
  if (!Demo_IsRecording(player)) return;
  EnginePlayer* pl = Player(player);
  MobjBase* mo = pl->mo;
  if (!mo) return;
  Recorder& r = recorders[player];
  CameraRecord c{};
  // Bit 4 is camera mode and bit 1 is standing on the floor; camera mode wins, so the two are not
  // set together.
  if (pl->flags & EPF_CAMERA) c.flags = 4;
  else if (mo->floorz >= mo->z) c.flags = 1;
  // Bit 2 says that a field of view follows. lastFov keeps the unscaled float, so an unchanged
  // view compares equal despite the rounding in the record.
  if (cameraFov != r.lastFov) {
    c.flags |= 2;
    c.fov = ScaledShort(cameraFov, 182.0389f);
    r.lastFov = cameraFov;
  }
  c.x = mo->x;
  c.y = mo->y;
  c.z = pl->viewZ;
  // Only the upper half of the angle is kept: 0x40000000 is stored as 0x4000, and playback shifts
  // it back up by 16.
  c.angle = static_cast<int16_t>(pl->clAngle >> 16);
  c.lookDir = ScaledShort(pl->clLookDir, 297.8818f);
  Net_BeginMessage(r.paused ? pkt_democam_resume : pkt_democam);
  Net_WriteCameraRecord(c);
  Net_TransmitBuffer(player, SPF_DEMO_ONLY);
}

void Demo_TickRecorders() {
  for (int i = 0; i < MAXPLAYERS; i++) {
    Recorder& r = recorders[i];
    if (!Player(i)->inGame || !r.recording || r.paused) continue;
    // Counting before the test puts the first record 3 tics after the start, then at 6, 9 and so
    // on. The count stands still during a pause and carries on from there.
    if (++r.cameraCountdown >= CAMERA_INTERVAL) {
      r.cameraCountdown = 0;
      Demo_WriteCamera(i);
    }
  }
}
