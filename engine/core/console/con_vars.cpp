// The engine's console variables that the console, the UI and the start-up
// use. Subsystems add the rows of their own variables to this table.
#include "engine/audio/mus_local.h"
#include "engine/audio/sfx_local.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/console/con_main.h"
#include "engine/core/input/i_input.h"
#include "engine/render/gl_main.h"
#include "engine/render/gl_tex.h"
#include "engine/render/r_data.h"
#include "engine/world/thinkers/p_think.h"

int conAlpha = 75, conLight = 50, conCompletion = 0, conKeyActivate = 96;
uint8_t conDump = 1, conKeyShow = 0, conVarSilent = 1, conProgress = 1, conFps = 0, conTextShadow = 1;
uint8_t uiPanelHelp = 1, uiPanelTips = 1;
char* fileStartup = nullptr;

namespace {
constexpr int kOld = CVF_NO_ARCHIVE | CVF_HIDE;
}

Cvar engineCVars[] = {
    // Old names (hidden, not saved) on the storage of the dashed ones.
    {"bgAlpha", kOld, CVT_INT, &conAlpha, 0, 100, "Console background translucency."},
    {"bgLight", kOld, CVT_INT, &conLight, 0, 100, "Console background light level."},
    {"CompletionMode", kOld, CVT_INT, &conCompletion, 0, 1,
     "How to complete words when pressing Tab:\n0=Show completions, 1=Cycle through them."},
    {"ConsoleDump", kOld, CVT_BYTE, &conDump, 0, 1, "1=Dump all console messages to Kelvarne.out."},
    {"ConsoleKey", kOld, CVT_INT, &conKeyActivate, 0, 255,
     "Key to activate the console (ASCII code, default is tilde, 96)."},
    {"ConsoleShowKeys", kOld, CVT_BYTE, &conKeyShow, 0, 1, "1=Show ASCII codes of pressed keys in the console."},
    {"SilentCVars", kOld, CVT_BYTE, &conVarSilent, 0, 1, "1=Don't show the value of a cvar when setting it."},

    {"con-alpha", 0, CVT_INT, &conAlpha, 0, 100, "Console background translucency."},
    {"con-light", 0, CVT_INT, &conLight, 0, 100, "Console background light level."},
    {"con-completion", 0, CVT_INT, &conCompletion, 0, 1,
     "How to complete words when pressing Tab:\n0=Show completions, 1=Cycle through them."},
    {"con-dump", 0, CVT_BYTE, &conDump, 0, 1, "1=Dump all console messages to Kelvarne.out."},
    {"con-key-activate", 0, CVT_INT, &conKeyActivate, 0, 255,
     "Key to activate the console (ASCII code, default is tilde, 96)."},
    {"con-key-show", 0, CVT_BYTE, &conKeyShow, 0, 1, "1=Show ASCII codes of pressed keys in the console."},
    {"con-var-silent", 0, CVT_BYTE, &conVarSilent, 0, 1, "1=Don't show the value of a cvar when setting it."},
    {"con-progress", 0, CVT_BYTE, &conProgress, 0, 1, "1=Show progress bar."},
    {"con-fps", 0, CVT_BYTE, &conFps, 0, 1, "1=Show FPS counter on screen."},
    {"con-text-shadow", 0, CVT_BYTE, &conTextShadow, 0, 1, "1=Text in the console has a shadow (might be slow)."},
    {"ui-panel-help", 0, CVT_BYTE, &uiPanelHelp, 0, 1, "1=Enable help window in Control Panel."},
    {"ui-panel-tips", 0, CVT_BYTE, &uiPanelTips, 0, 1, "1=Show help indicators in Control Panel."},
    {"file-startup", 0, CVT_CHARPTR, &fileStartup, 0, 0, nullptr},

    // Graphics and textures; old names first.
    {"DefResX", kOld | CVF_NO_MAX, CVT_INT, &vidResX, 320, 0, "Default resolution (X)."},
    {"DefResY", kOld | CVF_NO_MAX, CVT_INT, &vidResY, 240, 0, "Default resolution (Y)."},
    {"vid_Gamma", kOld, CVT_FLOAT, &vidGamma, 0.1f, 6, "Display gamma correction factor: 1=normal."},
    {"vid_Contrast", kOld, CVT_FLOAT, &vidContrast, 0, 10, "Display contrast: 1=normal."},
    {"vid_Bright", kOld, CVT_FLOAT, &vidBright, -2, 2, "Display brightness: -1=dark, 0=normal, 1=light."},
    {"r_FOV", kOld, CVT_FLOAT, &cameraFov, 1, 179, "Field of view."},
    {"r_Gamma", kOld | CVF_PROTECTED, CVT_INT, &texGamma, 0, 4, "The gamma correction level (0-4)."},
    {"r_Mipmapping", kOld | CVF_PROTECTED, CVT_INT, &texMipmapMode, 0, 5, "The mipmapping mode for textures."},
    {"r_Paletted", kOld | CVF_PROTECTED, CVT_BYTE, &texPaletted, 0, 1, "1=Use paletted textures."},
    {"r_SmoothRaw", kOld | CVF_PROTECTED, CVT_INT, &texFilterRaw, 0, 1, "1=Fullscreen images (320x200) use linear interpolation."},
    {"r_SpriteFilter", kOld, CVT_INT, &texFilterSprite, 0, 1, "1=Render smooth sprites."},
    {"r_TexQuality", kOld, CVT_INT, &texQuality, 0, 8, "The quality of textures (0-8)."},
    {"vid-res-x", CVF_NO_MAX, CVT_INT, &vidResX, 320, 0, "Default resolution (X)."},
    {"vid-res-y", CVF_NO_MAX, CVT_INT, &vidResY, 240, 0, "Default resolution (Y)."},
    {"vid-gamma", 0, CVT_FLOAT, &vidGamma, 0.1f, 6, "Display gamma correction factor: 1=normal."},
    {"vid-contrast", 0, CVT_FLOAT, &vidContrast, 0, 10, "Display contrast: 1=normal."},
    {"vid-bright", 0, CVT_FLOAT, &vidBright, -2, 2, "Display brightness: -1=dark, 0=normal, 1=light."},
    {"rend-camera-fov", 0, CVT_FLOAT, &cameraFov, 1, 179, "Field of view."},
    {"rend-tex-gamma", CVF_PROTECTED, CVT_INT, &texGamma, 0, 4, "The gamma correction level (0-4)."},
    {"rend-tex-mipmap", CVF_PROTECTED, CVT_INT, &texMipmapMode, 0, 5, "The mipmapping mode for textures."},
    {"rend-tex-paletted", CVF_PROTECTED, CVT_BYTE, &texPaletted, 0, 1, "1=Use paletted textures."},
    {"rend-tex-filter-raw", CVF_PROTECTED, CVT_INT, &texFilterRaw, 0, 1,
     "1=Fullscreen images (320x200) use linear interpolation."},
    {"rend-tex-filter-sprite", 0, CVT_INT, &texFilterSprite, 0, 1, "1=Render smooth sprites."},
    {"rend-tex-quality", 0, CVT_INT, &texQuality, 0, 8, "The quality of textures (0-8)."},
    {"rend-glow", 0, CVT_INT, &rendGlow, 0, 1, "1=Glowing textures and flats."},
    {"rend-halo-occlusion", CVF_NO_MAX, CVT_INT, &haloOccludeSpeed, 0, 0, "Rate at which occluded halos fade."},
    // Music.
    {"music-source", 0, CVT_INT, &musPreference, 0, 2, "Preferred music source: 0=Original MUS, 1=External files, 2=CD."},
    // Input devices; old names first.
    {"i_KeyWait1", kOld | CVF_NO_MAX, CVT_INT, &keyWait1, 6, 0, "The number of tics to wait before first key repeat."},
    {"i_KeyWait2", kOld | CVF_NO_MAX, CVT_INT, &keyWait2, 1, 0, "The number of tics to wait between key repeats."},
    {"i_mWheelSensi", kOld | CVF_NO_MAX, CVT_INT, &mouseWheelSensi, 0, 0, "Mouse wheel sensitivity."},
    {"i_MouseDisX", kOld, CVT_INT, &mouseDisableX, 0, 1, "1=Disable mouse X axis."},
    {"i_MouseDisY", kOld, CVT_INT, &mouseDisableY, 0, 1, "1=Disable mouse Y axis."},
    {"i_MouseInvY", kOld, CVT_INT, &mouseInverseY, 0, 1, "1=Inversed mouse Y axis."},
    {"i_JoySensi", kOld, CVT_INT, &joySensitivity, 0, 9, "Joystick sensitivity."},
    {"i_UseJoystick", kOld, CVT_BYTE, &useJoystick, 0, 1, "1=Enable joystick input."},
    {"i_JoyDevice", kOld | CVF_PROTECTED | CVF_NO_MAX, CVT_INT, &joyDevice, 0, 0, "ID of joystick to use (if more than one)."},
    {"input-key-wait1", CVF_NO_MAX, CVT_INT, &keyWait1, 6, 0, "The number of tics to wait before first key repeat."},
    {"input-key-wait2", CVF_NO_MAX, CVT_INT, &keyWait2, 1, 0, "The number of tics to wait between key repeats."},
    {"input-key-show-scancodes", 0, CVT_BYTE, &showScanCodes, 0, 1, "1=Show scancodes of all pressed keys in the console."},
    {"input-mouse-wheel-sensi", CVF_NO_MAX, CVT_INT, &mouseWheelSensi, 0, 0, "Mouse wheel sensitivity."},
    {"input-mouse-x-disable", 0, CVT_INT, &mouseDisableX, 0, 1, "1=Disable mouse X axis."},
    {"input-mouse-y-disable", 0, CVT_INT, &mouseDisableY, 0, 1, "1=Disable mouse Y axis."},
    {"input-mouse-y-inverse", 0, CVT_INT, &mouseInverseY, 0, 1, "1=Inversed mouse Y axis."},
    {"input-joy", 0, CVT_BYTE, &useJoystick, 0, 1, "1=Enable joystick input."},
    {"input-joy-device", CVF_PROTECTED | CVF_NO_MAX, CVT_INT, &joyDevice, 0, 0, "ID of joystick to use (if more than one)."},
    {"input-joy-sensi", 0, CVT_INT, &joySensitivity, 0, 9, "Joystick sensitivity."},
    {"input-joy-deadzone", 0, CVT_INT, &joyDeadZone, 0, 90, "Joystick dead zone, in percents."},
    {"input-joy-x-inverse", 0, CVT_INT, &joyInverse[0], 0, 1, "1=Inverse joystick X axis."},
    {"input-joy-y-inverse", 0, CVT_INT, &joyInverse[1], 0, 1, "1=Inverse joystick Y axis."},
    {"input-joy-z-inverse", 0, CVT_INT, &joyInverse[2], 0, 1, "1=Inverse joystick Z axis."},
    {"input-joy-rx-inverse", 0, CVT_INT, &joyInverse[3], 0, 1, "1=Inverse joystick X rotational axis."},
    {"input-joy-ry-inverse", 0, CVT_INT, &joyInverse[4], 0, 1, "1=Inverse joystick Y rotational axis."},
    {"input-joy-rz-inverse", 0, CVT_INT, &joyInverse[5], 0, 1, "1=Inverse joystick Z rotational axis."},
    {"input-joy-slider1-inverse", 0, CVT_INT, &joyInverse[6], 0, 1, "1=Inverse joystick slider 1."},
    {"input-joy-slider2-inverse", 0, CVT_INT, &joyInverse[7], 0, 1, "1=Inverse joystick slider 2."},

    // Sound effects and the music volume; old names first.
    {"s_VolMIDI", kOld | CVF_PROTECTED, CVT_INT, &bw_values.musicVolume, 0, 255, "Music volume (0-255)."},
    {"s_VolSFX", kOld, CVT_INT, &bw_values.sfxVolume, 0, 255, "Sound effects volume (0-255)."},
    {"sound-volume", 0, CVT_INT, &bw_values.sfxVolume, 0, 255, "Sound effects volume (0-255)."},
    {"sound-info", 0, CVT_BYTE, &sfxInfo, 0, 1, "1=Show status of channels."},
    {"sound-rate", 0, CVT_INT, &sfxRate, 11025, 44100, "Sound effects sample rate (11025, 22050, 44100)."},
    {"sound-16bit", 0, CVT_INT, &sfx16Bit, 0, 1, "1=16-bit sound effects."},
    {"sound-3d", 0, CVT_INT, &sfx3D, 0, 1, "1=Play positioned sounds in 3D."},
    {"sound-reverb-volume", 0, CVT_FLOAT, &sfxReverbVolume, 0, 10, "General reverb strength (0-10)."},
    {"music-volume", 0, CVT_INT, &bw_values.musicVolume, 0, 255, "Music volume (0-255)."},
    {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
