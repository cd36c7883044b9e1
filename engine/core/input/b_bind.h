// Bindings of input events to console commands, and the game's actions.
#pragma once

#include <cstdio>

#include "kv/bindings.h"
#include "kv/engine_exports.h"
#include "kv/event.h"

// A game action by its text: "+name" presses, "-name" releases (explicit);
// a plain word of 8 characters at most toggles. 1 when the action exists.
int B_SetAction(const char* text, int explicitFlag);
// 1 when the game's table has an action of that name (its first 8
// characters), changing nothing.
int B_IsAction(const char* name);
// Releases every held action (as the console opens).
void B_ReleaseActions();
void B_ClearBindings();
// The bindings as console commands, into a configuration file.
void B_WriteBindings(FILE* file);
// Runs the commands of every binding that matches the event; never eats it.
int B_Responder(InputEvent* ev);
// Sets the command of the binding for the event, creating it when needed;
// NULL deletes it.
void B_SetBinding(const InputEvent* ev, const char* command);
// Deletes every binding whose command equals the given one (any case).
void B_DeleteBindingsOfCommand(const char* command);
int B_BindingCount();

// Console commands.
int CCmdBind(int argc, char** argv);  // bind, bindr, safebind, safebindr
int CCmdClearBindings(int argc, char** argv);
int CCmdDeleteBind(int argc, char** argv);
int CCmdListBindings(int argc, char** argv);
int CCmdListActions(int argc, char** argv);
