// The loaded model files: 768 slots (slot 0 a built-in dummy, so that index
// 0 means no model), the model search path and the frame lookups.
#pragma once

#include "engine/render/model/r_modelfile.h"

constexpr int MAX_MODELS = 768;

// rend-model-aspect: the factor of every vertex z at loading.
extern float modelAspect;

void R_ClearModelPath();
// Adds a directory at the end (atEnd) or the front of the model path.
void R_AddModelPath(const char* directory, int atEnd);
// The model path: directories separated by blanks.
const char* R_ModelPath();

// The full path of a model file (an "md2" name tries "qmd" first); 1 found.
int R_FindModelFile(const char* name, char* outPath, size_t outSize);
// The model index of the file, loading it once; 0 when not found or not a
// model (a damaged file is refused with a message).
int R_LoadModel(const char* name);
// The slot of a model index, NULL for none or a free slot.
ModelFile* R_ModelForIndex(int index);
// The first frame whose name matches without regard to case; 0 when none
// does or the index is 0.
int R_ModelFrameNumber(int index, const char* frameName);
// The frame, or NULL with a message when the model or frame does not exist.
ModelFrame* R_ModelFrame(int index, int frame);
// The box of the frame's vertices; a frame that does not exist is fatal.
void R_GetModelBounds(int index, int frame, float min[3], float max[3]);
// Frees every model file (slots 1 to 767).
void R_FreeModels();
