// The examples run as a user runs them: each copied alone into a fresh folder, headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gfx2d/image_buffer.h"
#include "gfx2d/image_decoders.h"
#include "net/sockets.h"
#include "tests/net/net_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace vantrel;

// Copies example `name` into folder; the copy's path.
std::string placeExample(const std::string& name, const std::string& folder) {
  std::string program = folder + "/" + name;
  std::filesystem::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/" + name + "/" + name, program,
                             std::filesystem::copy_options::overwrite_existing);
  return program;
}

std::vector<std::string> exampleEnvironment(const std::string& folder) {
  return {"USER=tester", "TMPDIR=" + folder};
}

// Copies example `name` into folder and runs it there with words on its command line.
test::ProcessResult runExample(const std::string& name, const std::string& folder,
                               const std::vector<std::string>& words = {}) {
  std::vector<std::string> arguments{placeExample(name, folder)};
  arguments.insert(arguments.end(), words.begin(), words.end());
  return test::runProcess(arguments, folder, exampleEnvironment(folder));
}

TEST(Examples, FileToolKeepsItsSettingsNotebookAndListingAcrossRuns) {
  test::TemporaryFolder folder;
  test::ProcessResult first = runExample("file_tool", folder.path());
  ASSERT_EQ(first.exitCode, 0) << first.standardError;
  EXPECT_EQ(first.standardOutput,
            "run 1\n"
            "notebook line 0: Notebook of the file tool\n"
            "notebook line 1: run 1 by tester\n"
            "notebook line 200: NO_DATA\n"
            "text files 2, folders 2\n"
            "  ErrorLog.txt\n"
            "  notebook.txt\n"
            "exit\n");
  test::ProcessResult second = runExample("file_tool", folder.path());
  ASSERT_EQ(second.exitCode, 0) << second.standardError;
  EXPECT_NE(second.standardOutput.find("run 2\n"), std::string::npos) << second.standardOutput;
  EXPECT_NE(second.standardOutput.find("notebook line 2: run 2 by tester\n"), std::string::npos);
  EXPECT_EQ(test::readWholeFile(folder.file("notebook.txt")),
            "Notebook of the file tool\r\nrun 1 by tester\r\nrun 2 by tester\r\n");
  std::string settings = test::readWholeFile(folder.file("filetool.ini"));
  EXPECT_NE(settings.find("[tool]"), std::string::npos) << settings;
  EXPECT_NE(settings.find("runs=2"), std::string::npos) << settings;
}

// Host and guest are two processes on loopback; the host prints its first line once it listens.
TEST(Examples, NetChatHostAndGuestTalkInTurnsOverTheRelay) {
  initNetwork();
  std::string port = std::to_string(test::freeTcpPort());
  shutdownNetwork();
  test::TemporaryFolder hostFolder, guestFolder;
  std::string hostProgram = placeExample("net_chat", hostFolder.path());
  test::LineReadingChild host({hostProgram, "host", port}, exampleEnvironment(hostFolder.path()));
  ASSERT_TRUE(host.started());
  std::string line;
  ASSERT_TRUE(host.readLine(&line));
  ASSERT_EQ(line, "hosting on port " + port);

  test::ProcessResult guest = runExample("net_chat", guestFolder.path(), {"JOIN", port, "127.0.0.1"});
  ASSERT_EQ(guest.exitCode, 0) << guest.standardError;
  EXPECT_EQ(guest.standardOutput,
            "joined 127.0.0.1:" + port + " as Bob\n"
            "Ann: Hello, who is there?\n"
            "Bob: Bob here. Is the relay carrying this?\n"
            "Ann: Every line you read went through it.\n"
            "Bob: Then I am off. Goodbye!\n"
            "exit\n");

  std::string hostOutput;
  while (host.readLine(&line)) hostOutput += line + "\n";
  EXPECT_EQ(host.waitForExit(), 0);
  EXPECT_EQ(hostOutput,
            "Bob joined\n"
            "Ann: Hello, who is there?\n"
            "Bob: Bob here. Is the relay carrying this?\n"
            "Ann: Every line you read went through it.\n"
            "Bob: Then I am off. Goodbye!\n"
            "Ann saw the guest leave\n"
            "exit\n");
}

TEST(Examples, NetChatSaysWhenThereIsNoGameOrNoWordToActOn) {
  initNetwork();
  std::string port = std::to_string(test::freeTcpPort());
  shutdownNetwork();
  test::TemporaryFolder folder;
  test::ProcessResult lonely = runExample("net_chat", folder.path(), {"join", port});
  EXPECT_EQ(lonely.standardOutput, "no game at 127.0.0.1:" + port + "\nexit\n");
  test::ProcessResult confused = runExample("net_chat", folder.path());
  EXPECT_EQ(confused.standardOutput, "usage: net_chat host [port] | net_chat join [port] [address]\nexit\n");
}

// The drawing examples' fixed runs save their last screen, which must match the committed
// picture (made by `<name> shot tests/examples/reference/<name>.png` from the build's
// examples/<name> folder). llvmpipe gives the same pixels run after run; the tolerance leaves
// room for another Mesa release rounding filtering and blending differently: a channel may be
// off by 8, and at most 1 % of the pixels by more.
TEST(Examples, DrawingExamplesMatchTheirReferenceScreens) {
  for (const char* name : {"arcade", "scene3d"}) {
    SCOPED_TRACE(name);
    test::TemporaryFolder folder;
    test::ProcessResult run = runExample(name, folder.path(), {"shot", "screen.png"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    // Nothing went wrong: "exit" is the only line after what the commands themselves print.
    EXPECT_EQ(run.standardOutput.find("could not"), std::string::npos) << run.standardOutput;
    ASSERT_GE(run.standardOutput.size(), 5u);
    EXPECT_EQ(run.standardOutput.substr(run.standardOutput.size() - 5), "exit\n");
    ImageBuffer shot, reference;
    ASSERT_TRUE(decodePng(folder.file("screen.png").c_str(), -1, shot));
    std::string referenceName = std::string(VANTREL_REFERENCE_DIR) + "/" + name + ".png";
    ASSERT_TRUE(decodePng(referenceName.c_str(), -1, reference));
    ASSERT_EQ(shot.width, reference.width);
    ASSERT_EQ(shot.height, reference.height);
    int pixels = shot.width * shot.height, differing = 0;
    for (int i = 0; i < pixels * 4; i += 4) {
      for (int c = 0; c < 3; ++c) {
        if (std::abs(shot.pixels[i + c] - reference.pixels[i + c]) > 8) {
          ++differing;
          break;
        }
      }
    }
    EXPECT_LE(differing, pixels / 100) << differing << " of " << pixels << " pixels differ";
  }
}

}  // namespace
