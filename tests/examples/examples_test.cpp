// The examples run as a user runs them: each copied alone into a fresh folder, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

using namespace vantrel;

// Copies example `name` into folder and runs it there with the user name fixed.
test::ProcessResult runExample(const std::string& name, const std::string& folder) {
  std::string program = folder + "/" + name;
  std::filesystem::copy_file(std::string(VANTREL_EXAMPLES_DIR) + "/" + name + "/" + name, program,
                             std::filesystem::copy_options::overwrite_existing);
  return test::runProcess({program}, folder, {"USER=tester", "TMPDIR=" + folder});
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

}  // namespace
