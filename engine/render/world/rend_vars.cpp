// The world renderer's console variables and commands.
#include "engine/render/lists/rl_main.h"
#include "engine/render/sky/r_sky.h"
#include "engine/render/view/r_view.h"
#include "engine/render/world/rend_world.h"
#include "kv/console.h"
#include "kv/engine_exports.h"

namespace {

// Binds console names to the world renderer's global settings through two tables, which
// Rend_Register hands to the console. Old and dashed names of one setting are separate entries
// pointing at the same variable, so setting either name changes what the other one shows. The
// flags here keep the old names out of listings and out of the saved configuration.
constexpr int kOld = CVF_NO_ARCHIVE | CVF_HIDE;

// The value type must match the storage behind the pointer, as the console sees only an address:
// infoTris is CVT_BYTE, the switches around it CVT_INT. Limits belong to the entry, not to the
// variable, so skyDistance has a maximum of 10000 as r_SkyDist and none as rend-sky-distance. A
// bound whose CVF_NO_MIN or CVF_NO_MAX flag is set is just a 0 placeholder.
Cvar rendCVars[] = {
    // Old names (hidden, not saved) on the storage of the dashed ones.
    {"r_Ambient", kOld, CVT_INT, &rendLightAmbient, 0, 255, "Ambient light level."},
    {"r_SkyDetail", kOld | CVF_PROTECTED, CVT_INT, &skyDetail, 3, 7, "Number of sky sphere quadrant subdivisions."},
    {"r_SkyRows", kOld | CVF_PROTECTED, CVT_INT, &skyRows, 1, 8, "Number of sky sphere rows."},
    {"r_SkyDist", kOld, CVT_FLOAT, &skyDistance, 1, 10000, "Sky sphere radius."},
    {"r_FullSky", kOld, CVT_INT, &skyFull, 0, 1, "1=Always render the full sky sphere."},
    {"SimpleSky", kOld, CVT_INT, &skySimple, 0, 2, "Sky rendering mode: 0=normal, 1=quads."},
    {"r_Detail", kOld, CVT_INT, &rlTexDetail, 0, 1, "1=Render with detail textures."},
    {"DynLights", kOld, CVT_INT, &rendLight, 0, 1, "1=Render dynamic lights."},
    {"dlBlend", kOld, CVT_INT, &rlLightBlend, 0, 3, "Dynamic lights color blending mode."},
    {"SprLight", kOld, CVT_INT, &rendSpriteLit, 0, 1, "1=Sprites lit using dynamic lights."},

    {"rend-camera-smooth", 0, CVT_INT, &cameraSmooth, 0, 1, "1=Filter camera movement between game tics."},
    {"rend-info-tris", 0, CVT_BYTE, &infoTris, 0, 1, "1=Print triangle count after rendering a frame."},
    {"rend-light", 0, CVT_INT, &rendLight, 0, 1, "1=Render dynamic lights."},
    {"rend-light-ambient", 0, CVT_INT, &rendLightAmbient, 0, 255, "Ambient light level."},
    {"rend-light-blend", 0, CVT_INT, &rlLightBlend, 0, 3, "Dynamic lights color blending mode."},
    {"rend-halo", 0, CVT_INT, &rendHalo, 0, 5, "Number of flares to draw per light."},
    {"rend-sprite-lit", 0, CVT_INT, &rendSpriteLit, 0, 1, "1=Sprites lit using dynamic lights."},
    {"rend-tex-detail", 0, CVT_INT, &rlTexDetail, 0, 1, "1=Render with detail textures."},
    {"rend-tex-detail-scale", CVF_NO_MIN | CVF_NO_MAX, CVT_FLOAT, &rlDetailScale, 0, 0, "Global detail texture factor."},
    {"rend-tex-detail-strength", 0, CVT_FLOAT, &rlDetailStrength, 0, 10, "Global detail texture strength factor."},
    {"rend-tex-detail-far", CVF_NO_MAX, CVT_INT, &rlDetailFar, 1, 0, "Distance at which detail textures fade out."},
    {"rend-sky-detail", CVF_PROTECTED, CVT_INT, &skyDetail, 3, 7, "Number of sky sphere quadrant subdivisions."},
    {"rend-sky-rows", CVF_PROTECTED, CVT_INT, &skyRows, 1, 8, "Number of sky sphere rows."},
    {"rend-sky-distance", CVF_NO_MAX, CVT_FLOAT, &skyDistance, 1, 0, "Sky sphere radius."},
    {"rend-sky-full", 0, CVT_INT, &skyFull, 0, 1, "1=Always render the full sky sphere."},
    {"rend-sky-simple", 0, CVT_INT, &skySimple, 0, 2, "Sky rendering mode: 0=normal, 1=quads."},
    {nullptr, 0, 0, nullptr, 0, 0, nullptr}};

// The sky detail and row counts are CVF_PROTECTED variables above and also have these commands.
// The row of nulls must stay last.
const Ccmd rendCCmds[] = {
    {"fog", CCmdFog, "Modify fog settings."},
    {"skydetail", CCmdSkyDetail, "Set the number of sky sphere quadrant subdivisions."},
    {"skyrows", CCmdSkyRows, "Set the number of sky sphere rows."},
    {nullptr, nullptr, nullptr}};

}  // namespace

// No counts are passed, so each table's closing null row is what marks its end.
void Rend_Register() {
  Con_RegisterVariables(rendCVars);
  Con_RegisterCommands(rendCCmds);
}
