// A small file tool: counts its runs in a settings file, keeps a notebook in a line file and lists
// the text files beside it. It works in its own folder, as every program on the runtime does.
#include "vantrel.h"

namespace vantrel::application {

void applyProjectSettings() {
  ProjectSettings& settings = projectSettings();
  settings.screenWidth = 320;
  settings.screenHeight = 240;
  settings.framesPerSecond = 60;
  windowTitle() = "File tool";
}

namespace {

void say(const StringValue& line) { printOutput((line + "\n").text()); }

}  // namespace

int applicationMain() {
  // The settings file remembers how often the tool ran and who ran it last.
  openSettings("filetool.ini");
  int runs = getSetting("tool", "runs", "0").toInt() + 1;
  putSetting("tool", "runs", StringValue(runs));
  StringValue user = getEnvironment("USER");
  putSetting("tool", "last user", user.isEmpty() ? StringValue("nobody") : user);
  say(StringValue("run ") + runs);

  // The notebook: line 0 is a title, each run writes its line below it.
  putFileLine("notebook.txt", 0, "Notebook of the file tool");
  putFileLine("notebook.txt", runs, StringValue("run ") + runs + " by " + getSetting("tool", "last user", ""));
  flushLineFile();
  say(StringValue("notebook line 0: ") + getFileLine("notebook.txt", 0));
  say(StringValue("notebook line ") + runs + ": " + getFileLine("notebook.txt", runs));
  say(StringValue("notebook line 200: ") + getFileLine("notebook.txt", 200));

  // What text files are here, folders first.
  TextArray names;
  int found = listDirectory("*.txt", names);
  int files = found % 65536;
  int folders = found / 65536;
  say(StringValue("text files ") + files + ", folders " + folders);
  for (int i = folders; i < folders + files; ++i) say(StringValue("  ") + element(names, i));
  return 0;
}

const NamedFunction namedFunctions[] = {{nullptr, nullptr}};
StringValue buildStamp() { return StringValue(__DATE__ "-" __TIME__); }
StringValue buildIdentifier() { return StringValue("file_tool"); }
StringValue buildVersion() { return StringValue("000.001"); }

}  // namespace vantrel::application
