// The controls: their default bindings and the CONTROLS page, which lists
// the bindings and captures new ones.
#include "game/rules/g_local.h"
#include "game/ui/m_local.h"
#include "kv/imports.h"

const ControlDef controls[] = {{"", 0, 0, 0, 0}};
MenuPage controlsPage;

void M_DefaultBindings() { G_NotBuilt("M_DefaultBindings"); }
void SCControlConfig(intptr_t option) { G_NotBuilt("SCControlConfig"); }
void M_DrawControlsPage() { G_NotBuilt("M_DrawControlsPage"); }
