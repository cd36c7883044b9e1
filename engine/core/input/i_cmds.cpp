// The input layer's console commands and variables, and what the console
// and the dedicated server's text console ask of the input.
#include "engine/core/console/con_main.h"
#include "engine/core/input/b_bind.h"
#include "engine/core/input/i_input.h"
#include "engine/core/system/sys_con.h"

// Connects the input layer to the console in one call: it registers the commands and variables,
// marks which commands are restricted, and hands over the functions through which the console and
// the text console reach the input. The variable rows hold the addresses of the globals that the
// device reading uses, so there is no second copy of a setting to keep in step. Both tables are
// static and remain valid after the call returns.
void I_Register() {
  // Four names share CCmdBind, and a row passes it nothing beyond argc and argv to tell them
  // apart. The null row ends the table, as registration is given no count.
  static const Ccmd commands[] = {
      {"actions", CCmdListActions, "List all action commands."},
      {"bind", CCmdBind, "Bind a console command to an event."},
      {"bindr", CCmdBind, "Bind a console command to an event (keys with repeat)."},
      {"clearbinds", CCmdClearBindings, "Deletes all existing bindings."},
      {"delbind", CCmdDeleteBind, "Deletes all bindings to the given console command."},
      {"dumpkeymap", CCmdDumpKeyMap, "Write the current keymap to a file."},
      {"keymap", CCmdKeyMap, "Load a QKM keymap file."},
      {"listbindings", CCmdListBindings, "List all event bindings."},
      {"safebind", CCmdBind, "Bind a command to an event, unless the event is already bound."},
      {"safebindr", CCmdBind, "Bind a command to an event, unless the event is already bound."},
      {nullptr, nullptr, nullptr}};
  // Old names first.
  static const Cvar variables[] = {
        {"i_KeyWait1", CVF_OLD_NAME | CVF_NO_MAX, CVT_INT, &keyWait1, 6, 0, "The number of tics to wait before first key repeat."},
        {"i_KeyWait2", CVF_OLD_NAME | CVF_NO_MAX, CVT_INT, &keyWait2, 1, 0, "The number of tics to wait between key repeats."},
        {"i_mWheelSensi", CVF_OLD_NAME | CVF_NO_MAX, CVT_INT, &mouseWheelSensi, 0, 0, "Mouse wheel sensitivity."},
        {"i_MouseDisX", CVF_OLD_NAME, CVT_INT, &mouseDisableX, 0, 1, "1=Disable mouse X axis."},
        {"i_MouseDisY", CVF_OLD_NAME, CVT_INT, &mouseDisableY, 0, 1, "1=Disable mouse Y axis."},
        {"i_MouseInvY", CVF_OLD_NAME, CVT_INT, &mouseInverseY, 0, 1, "1=Inversed mouse Y axis."},
        {"i_JoySensi", CVF_OLD_NAME, CVT_INT, &joySensitivity, 0, 9, "Joystick sensitivity."},
        {"i_UseJoystick", CVF_OLD_NAME, CVT_BYTE, &useJoystick, 0, 1, "1=Enable joystick input."},
        {"i_JoyDevice", CVF_OLD_NAME | CVF_PROTECTED | CVF_NO_MAX, CVT_INT, &joyDevice, 0, 0, "ID of joystick to use (if more than one)."},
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
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterCommands(commands);
  Con_RestrictCommand("dumpkeymap");
  // These names are tied to the table only by spelling, so renaming a command means changing it
  // here too. The listing commands "actions" and "listbindings" stay out of both restrictions.
  for (const char* control : {"bind", "bindr", "safebind", "safebindr", "clearbinds", "delbind", "keymap"})
    Con_RestrictControlCommand(control);
  // An old name and its new one share a variable, so limits must be changed in both rows, and the
  // CVT type must fit the variable's size: useJoystick is a byte. Some limits protect arithmetic
  // in the joystick code: a dead zone of at most 90 keeps the divisor 100 - deadZone at 10 or
  // more, and a sensitivity of 0..9 gives axis divisors from 100 down to 10.
  Con_RegisterVariables(variables);
  // The links are matched by position. B_ReleaseActions and B_ClearBindings have the same
  // signature, so swapping them would still compile, yet opening the console would then delete the
  // bindings.
  Con_SetInputLinks({B_SetAction, B_ReleaseActions, B_ClearBindings, B_WriteBindings, BW_KeyToText});
  // Events from the text console enter the same ring as device events, and so pass through the
  // same responders in BW_DispatchEvents.
  Sys_ConSetEventSink(BW_PostEvent);
}
