#include "engine/render/world/rend_view.h"

RendView rendView;
