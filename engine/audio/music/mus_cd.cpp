// The CD-ROM drive through the system's CD-ROM calls: the command strings
// the Windows driver sends ("open cdaudio alias mycd", "status mycd length
// track N", "play mycd from T to E" ...) and the drive calls of the
// external-music library. The drive plays the audio itself.
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/audio/music/mus_local.h"
#include "engine/core/system/sys_timer.h"

namespace {

// Plays audio CDs through Linux ioctl calls on one shared descriptor, g_fd, which OpenDrive opens
// on demand and CD_Shutdown closes. Two interfaces sit on it: CD_SendCommand matches command
// strings and answers with text, while the CD_Lib functions take plain numbers and keep a clock of
// their own. Both turn a track into a time range with TrackSeconds and PlayRange, which read the
// disc's table of contents. A looping track is restarted by CD_Poll, which compares the clock with
// the track's length and so has to be called regularly.
const char* DevicePath() { return "/dev/cdrom"; }

int g_fd = -1;
bool g_aliasOpen = false;  // "mycd"
bool g_tmsf = false;
// The library's drive state.
bool g_libLooped = false;
int g_libTrack = 0;
// In seconds on the Sys_ElapsedSeconds clock; g_libPausedAt is -1 while not paused.
double g_libStart = 0, g_libLength = 0, g_libPausedAt = -1;

bool OpenDrive() {
  if (g_fd >= 0) return true;
  // O_NONBLOCK lets Linux open the drive even with no disc in it.
  g_fd = open(DevicePath(), O_RDONLY | O_NONBLOCK);
  return g_fd >= 0;
}

// Start (MSF) of a track, CDROM_LEADOUT for the end of the disc.
bool TrackStart(int track, cdrom_msf0* out) {
  cdrom_tocentry e{};
  e.cdte_track = static_cast<uint8_t>(track);
  e.cdte_format = CDROM_MSF;
  if (ioctl(g_fd, CDROMREADTOCENTRY, &e) != 0) return false;
  *out = e.cdte_addr.msf;
  return true;
}

// A CD second has 75 frames: 2:10:05 gives (120 + 10) * 75 + 5 = 9755.
int Frames(const cdrom_msf0& m) { return (m.minute * 60 + m.second) * 75 + m.frame; }

// Length of an audio track in seconds, -1 when there is no such track.
int TrackSeconds(int track) {
  cdrom_tochdr hdr{};
  if (!OpenDrive() || ioctl(g_fd, CDROMREADTOCHDR, &hdr) != 0) return -1;
  if (track < hdr.cdth_trk0 || track > hdr.cdth_trk1) return -1;
  cdrom_msf0 a{}, b{};
  // The last track has no successor, so its end is the start of the lead-out.
  if (!TrackStart(track, &a) || !TrackStart(track == hdr.cdth_trk1 ? CDROM_LEADOUT : track + 1, &b)) return -1;
  return (Frames(b) - Frames(a)) / 75;
}

bool PlayRange(int track, int seconds) {
  cdrom_msf0 a{};
  if (!TrackStart(track, &a)) return false;
  // The end is the last frame inside the range. A start at 0:02:00 is frame 150; ten seconds from
  // there end at 150 + 750 - 1 = 899, sent as 0:11:74.
  int from = Frames(a), to = from + seconds * 75 - 1;
  cdrom_msf msf{};
  msf.cdmsf_min0 = static_cast<uint8_t>(from / 75 / 60);
  msf.cdmsf_sec0 = static_cast<uint8_t>(from / 75 % 60);
  msf.cdmsf_frame0 = static_cast<uint8_t>(from % 75);
  msf.cdmsf_min1 = static_cast<uint8_t>(to / 75 / 60);
  msf.cdmsf_sec1 = static_cast<uint8_t>(to / 75 % 60);
  msf.cdmsf_frame1 = static_cast<uint8_t>(to % 75);
  return ioctl(g_fd, CDROMPLAYMSF, &msf) == 0;
}

int Fail(char* reply, int length, const char* text) {
  if (reply && length > 0) snprintf(reply, static_cast<size_t>(length), "%s", text);
  return 0;
}

}  // namespace

int CD_DrivePresent() { return access(DevicePath(), F_OK) == 0; }

int CD_SendCommand(const char* command, char* reply, int length) {
  if (reply && length > 0) reply[0] = 0;
  int a = 0, b = 0;
  if (!strcmp(command, "open cdaudio alias mycd")) {
    if (!OpenDrive()) return Fail(reply, length, "There is no CD audio device (no drive found).");
    g_aliasOpen = true;
    return 1;
  }
  // The alias is set only after the drive opened, so the commands below can use g_fd unchecked.
  if (!g_aliasOpen) return Fail(reply, length, "The specified device is not open or is not recognized.");
  if (!strcmp(command, "close mycd")) {
    g_aliasOpen = false;
    return 1;
  }
  if (!strcmp(command, "set mycd time format tmsf")) {
    g_tmsf = true;
    return 1;
  }
  if (sscanf(command, "status mycd length track %d", &a) == 1) {
    int seconds = TrackSeconds(a);
    if (seconds < 0) return Fail(reply, length, "The specified track does not exist.");
    snprintf(reply, static_cast<size_t>(length), "%02d:%02d:00", seconds / 60, seconds % 60);
    return 1;
  }
  if (sscanf(command, "play mycd from %d to %d", &a, &b) == 2) {
    // The end is packed with the track in the low byte, then minutes, then seconds: 0x001E0302 is
    // track 2, 3:30, so 210 seconds. The track and the top byte are ignored.
    int seconds = ((b >> 8) & 0xFF) * 60 + ((b >> 16) & 0xFF);
    if (!PlayRange(a, seconds)) return Fail(reply, length, "The drive could not play the track.");
    return 1;
  }
  if (!strcmp(command, "play mycd")) return ioctl(g_fd, CDROMRESUME) == 0 ? 1 : Fail(reply, length, "The drive could not resume.");
  if (!strcmp(command, "pause mycd")) return ioctl(g_fd, CDROMPAUSE) == 0 ? 1 : Fail(reply, length, "The drive could not pause.");
  if (!strcmp(command, "stop mycd")) return ioctl(g_fd, CDROMSTOP) == 0 ? 1 : Fail(reply, length, "The drive could not stop.");
  return Fail(reply, length, "Unknown command.");
}

int CD_LibGetVolume() {
  cdrom_volctrl v{};
  if (!OpenDrive() || ioctl(g_fd, CDROMVOLREAD, &v) != 0) return -1;
  return v.channel0;
}

int CD_LibSetVolume(int volume) {
  if (volume < 0) volume = 0;
  if (volume > 255) volume = 255;
  cdrom_volctrl v{};
  v.channel0 = v.channel1 = static_cast<uint8_t>(volume);
  return OpenDrive() && ioctl(g_fd, CDROMVOLCTRL, &v) == 0;
}

int CD_LibSetPlayMode(int looped) {
  g_libLooped = looped != 0;
  return 1;
}

int CD_LibPlay(int track) {
  int seconds = TrackSeconds(track);
  // TrackSeconds also opens the drive, which PlayRange relies on.
  if (seconds <= 0 || !PlayRange(track, seconds)) return 0;
  g_libTrack = track;
  g_libLength = seconds;
  g_libStart = Sys_ElapsedSeconds();
  g_libPausedAt = -1;
  return 1;
}

int CD_LibStop() {
  g_libTrack = 0;
  return g_fd >= 0 && ioctl(g_fd, CDROMSTOP) == 0;
}

int CD_LibSetPaused(int paused) {
  if (g_fd < 0) return 0;
  if (paused && g_libPausedAt < 0) g_libPausedAt = Sys_ElapsedSeconds();
  if (!paused && g_libPausedAt >= 0) {
    // Moves the start forward by the length of the pause: started at 100, paused at 130 and
    // resumed at 150 gives a start of 120, so 30 seconds count as played.
    g_libStart += Sys_ElapsedSeconds() - g_libPausedAt;
    g_libPausedAt = -1;
  }
  return ioctl(g_fd, paused ? CDROMPAUSE : CDROMRESUME) == 0;
}

void CD_Poll() {
  // A successful restart resets g_libStart; after a failed one the old values stay and the next
  // poll tries again.
  if (g_libTrack && g_libLooped && g_libPausedAt < 0 && Sys_ElapsedSeconds() - g_libStart > g_libLength) CD_LibPlay(g_libTrack);
}

void CD_Shutdown() {
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
  g_aliasOpen = false;
  // Without a track CD_Poll does not restart anything and reopen the drive.
  g_libTrack = 0;
}
