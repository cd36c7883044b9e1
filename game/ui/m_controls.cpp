// The controls: their default bindings and the CONTROLS page, which lists
// the bindings and captures new ones.
#include "game/rules/g_local.h"
#include "game/ui/m_local.h"
#include "kv/event.h"
#include "kv/imports.h"

const ControlDef controls[] = {{"", 0, 0, 0, 0}};
MenuPage controlsPage;

void M_DefaultBindings() { G_NotBuilt("M_DefaultBindings"); }
void SCControlConfig(intptr_t option) { G_NotBuilt("SCControlConfig"); }
void M_DrawControlsPage() { G_NotBuilt("M_DrawControlsPage"); }

// The developer's F12 screenshot until the menu's responders are written.
int G_PrivilegedResponder(InputEvent* ev) {
  if (devParm && (ev->type == 0 || ev->type == 1 || ev->type == 2) && ev->data1 == 132) {
    if (ev->type == 0) G_RequestScreenShot();
    return 1;
  }
  return 0;
}
