#include "engine/net/core/net_cmds.h"

#include <cstdlib>

#include "engine/core/console/con_main.h"
#include "engine/core/system/sys_timer.h"
#include "engine/net/core/net_main.h"
#include "engine/render/view/r_view.h"

// settics t: the game runs t tics a second from now on; the tic clock
// restarts so that the change gives no burst of tics. A rate the clock
// cannot take is refused with a message and changes nothing.
int CCmdSetTicks(int argc, char** argv) {
  if (argc != 2) {
    Con_Print("Usage: %s (tics)\n", argv[0]);
    Con_Print("Sets the number of game tics per second.\n");
    return 1;
  }
  double rate = strtod(argv[1], nullptr);
  if (!Sys_TicRateUsable(rate)) {
    Con_Print("%s: %s is not a usable tic rate (above 0, at most %g).\n", argv[0], argv[1], SYS_MAX_TIC_RATE);
    return 1;
  }
  Net_ResetTimer();
  Sys_SetTicRate(static_cast<float>(rate));
  R_TicTimeBase = Sys_ElapsedTicsF();
  return 1;
}

void Net_Register() {
  static const Ccmd commands[] = {{"settics", CCmdSetTicks, "Set number of game tics per second."},
                                  {nullptr, nullptr, nullptr}};
  Con_RegisterCommands(commands);
  Net_RegisterVariables();
}
