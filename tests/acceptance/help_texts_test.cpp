// The help texts a player reads with `help (what)`: every engine command of
// the console's table and the client's prediction variable, asked of the
// real program through its piped text console; `help net` also lists the
// sub-commands of `net`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accept_support.h"

namespace {

// Both strings go unchanged into the console input or the text searched for, so the match is
// exact: a different capital or a missing full stop in the program's answer fails that row.
struct HelpCase {
  // Used three times: after `echo @` as the marker, after `help ` as the question, and again in
  // the expected output. No quotes are added around it, so it is written just as it would be
  // typed, the `!` of `quit!` included.
  const char* what;
  // Held without its line feed, which the check appends itself.
  const char* text;
};

// The engine's command table with the help text of each command.
const HelpCase kCommands[] = {
      {"actions", "List all action commands."},
      {"alias", "Create aliases for a (set of) console commands."},
      {"bind", "Bind a console command to an event."},
      {"bindr", "Bind a console command to an event (keys with repeat)."},
      {"safebind", "Bind a command to an event, unless the event is already bound."},
      {"safebindr", "Bind a command to an event, unless the event is already bound."},
      {"bgturn", "Set console background rotation speed."},
      {"chat", "Broadcast a chat message."},
      {"chatnum", "Send a chat message to the specified player."},
      {"chatto", "Send a chat message to the specified player."},
      {"say", "Broadcast a chat message."},
      {"saynum", "Send a chat message to the specified player."},
      {"sayto", "Send a chat message to the specified player."},
      {"clear", "Clear the console buffer."},
      {"clearbinds", "Deletes all existing bindings."},
      {"delbind", "Deletes all bindings to the given console command."},
      {"dump", "Dump a data lump currently loaded in memory."},
      {"echo", "Echo the parameters on separate lines."},
      {"fog", "Modify fog settings."},
      {"font", "Modify console font settings."},
      {"lowres", "Select the poorest rendering quality."},
      {"help", "Show information about the console."},
      {"listaliases", "List all aliases and their expanded forms."},
      {"listbindings", "List all event bindings."},
      {"listcmds", "List all console commands."},
      {"listfiles", "List all the loaded data files and show information about them."},
      {"listvars", "List all console variables and their values."},
      {"net", "Network setup and control."},
      {"load", "Load a data file (a WAD or a lump)."},
      {"quit!", "Exit the game immediately."},
      {"exec", "Loads and executes a file containing console commands."},
      {"reset", "Reset the data files into what they were at startup."},
      {"repeat", "Repeat a command at given intervals."},
      {"texreset", "Force a texture reload."},
      {"mipmap", "Set the mipmapping mode."},
      {"setgamma", "Set the gamma correction level."},
      {"setres", "Change video mode resolution or window size."},
      {"setvidramp", "Update display's hardware gamma ramp."},
      {"smoothscr", "Set the rendering mode of fullscreen images."},
      {"skydetail", "Set the number of sky sphere quadrant subdivisions."},
      {"skyrows", "Set the number of sky sphere rows."},
      {"unload", "Unload a data file from memory."},
      {"version", "Show detailed version information."},
      {"after", "Execute the specified command after a delay."},
      {"flareconfig", "Configure lens flares."},
      {"inc", "Add 1 to a cvar."},
      {"dec", "Subtract 1 from a cvar."},
      {"add", "Add something to a cvar."},
      {"sub", "Subtract something from a cvar."},
      {"ping", "Ping the server (or a player if you're the server)."},
      {"setname", "Set your name."},
      {"playdemo", "Play a demo."},
      {"recorddemo", "Start recording a demo."},
      {"stopdemo", "Stop currently playing demo."},
      {"pausedemo", "Pause/resume demo recording."},
      {"demolump", "Write a reference lump file for a demo."},
      {"kick", "Kick client out of the game."},
      {"settics", "Set number of game tics per second."},
      {"playext", "Play an external music file."},
      {"playmusic", "Play a song, an external music file or a CD track."},
      {"stopmusic", "Stop any currently playing music."},
      {"login", "Log in to server console."},
      {"logout", "Terminate remote connection to server console."},
      {"conlocp", "Connect a local player."},
      {"setcon", "Set console and viewplayer."},
      {"uicolor", "Change Brimwold user interface colors."},
      {"panel", "Open the Brimwold Control Panel."},
      {"keymap", "Load a QKM keymap file."},
      {"dumpkeymap", "Write the current keymap to a file."},
      {"connect", "Connect to a server using TCP/IP."},
};

// All questions are queued in one input and answered by a single run of the program; the captured
// output is then searched row by row. A new row in the table is therefore asked and checked with
// no change here.
TEST(HelpTextsRun, EveryEngineCommandAndTheClientPredictionVariableGiveTheirHelpText) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  // The folder is prepared before the run that uses it, and with the same realGame choice as is
  // set on the run below.
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  // Unlike the screenshot tests, this one leaves run.video alone and asks for no display, since
  // the answers are read as text.
  run.realGame = true;
  // Each answer is framed by markers, so that a text is matched to its word.
  for (const HelpCase& c : kCommands) run.input += std::string("echo @") + c.what + "\nhelp " + c.what + "\n";
  // A variable's help text is printed without a line feed of its own.
  run.input += "echo @client-predict\nhelp client-predict\necho @end\nquit!\n";
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  // Fatal, because after a timeout the output may stop partway, and the loop below would then
  // report a failure for each row not reached, hiding the real cause.
  ASSERT_FALSE(r.timedOut) << r.output;
  // Not fatal: with a bad exit code the answers already printed are still worth checking.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (const HelpCase& c : kCommands) {
    // For `add` this gives "@add\nAdd something to a cvar.\n". The marker is needed because some
    // rows share a text: `chatnum` and `chatto` have the same one, so the text alone could be
    // found in the other's answer. The line feed after the word keeps `say` from matching at
    // "@saynum".
    const std::string framed = std::string("@") + c.what + "\n" + c.text + "\n";
    // Each search starts from the beginning of the output, so the order of the answers is not
    // checked, and one wrong text does not stop the remaining rows from being reported.
    EXPECT_NE(r.output.find(framed), std::string::npos) << c.what << ": wants \"" << c.text << "\"";
  }
  // With no line feed to mark where the text stops, the "@end" straight after the full stop shows
  // that nothing more was printed.
  EXPECT_NE(r.output.find("@client-predict\nMax tics to predict ahead.@end"), std::string::npos) << r.output;
  // `net` does its work through sub-commands: its help lists them.
  EXPECT_EQ(MissingInOrder(r.output, {"@net\nNetwork setup and control.\n", "net init", "net server start", "net search",
                                      "net connect", "net disconnect", "net info", "net tcpip port", "@"}),
            "")
      << r.output;
}

}  // namespace
