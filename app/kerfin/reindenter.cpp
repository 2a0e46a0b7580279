// Kerfin's process-wide values and steps, written as the dialect's translator writes programs:
// every operation is one of the runtime's commands.
#include "app/kerfin/reindenter.h"

#include "files/file_channels.h"
#include "gfx2d/text_output.h"
#include "vantrel.h"

namespace vantrel::kerfin {

namespace {

StringValue sourceFileName;
TextArray commandWords;
TextArray rules;
TextArray sourceLines;
TextArray lineWords;
TextArray ruleWords;
// Every rule split once after reading: its number of words, its first word and its action
// (empty for a rule of one word).
IntArray ruleWordCounts;
TextArray ruleFirstWords;
TextArray ruleActions;
StringValue indentPrefix;
double indentWidth = 4.0;
double lineHandled = 0;
double lineY = 0;

const char* const WHITE_SPACE = " \t\r\n\v\f";

void shortenPrefix() {
  indentPrefix = midText(indentPrefix, 0, static_cast<int>(indentPrefix.length - indentWidth));
}

void lengthenPrefix() {
  for (int i = 0; i < static_cast<int>(indentWidth); ++i) indentPrefix += " ";
}

// Reads every line of a channel into lines, leaving out those that start with "#".
void readLinesWithoutComments(int channel, const StringValue& name, TextArray& lines) {
  openFile(channel, name, 1);
  StringValue line;
  while (!endOfFile(channel)) {
    readFileLine(channel, line);
    if (midText(line, 0, 1) == "#") continue;
    append(lines, line);
  }
  closeFile(channel);
}

void applyRule(StringValue& line, const StringValue& action) {
  if (action == "<<") {
    indentPrefix = "";
    lineHandled = 0;
  } else if (action == "<") {
    shortenPrefix();
    line = indentPrefix + line;
    lineHandled = 1;
  } else if (action == ">") {
    line = indentPrefix + line;
    lengthenPrefix();
    lineHandled = 1;
    // A one-line IF inside a block keeps the level.
    static const StringValue IF_WORD("IF ");
    static const StringValue THEN_WORD("THEN ");
    if (findText(line, IF_WORD, 0) > 0 && findText(line, THEN_WORD, 0) > 0) shortenPrefix();
  } else if (action == "<>") {
    shortenPrefix();
    line = indentPrefix + line;
    lengthenPrefix();
    lineHandled = 1;
  } else if (action == "<<>") {
    indentPrefix = "";
    line = indentPrefix + line;
    lengthenPrefix();
    lineHandled = 1;
  }
}

}  // namespace

void setUp() {
  lineY = 0;
  indentPrefix = "";
  lineHandled = 0;
  indentWidth = 4.0;
  dimension(commandWords, 0);
  dimension(rules, 0);
  dimension(sourceLines, 0);
  dimension(lineWords, 0);
  dimension(ruleWords, 0);
  dimension(ruleWordCounts, 0);
  dimension(ruleFirstWords, 0);
  dimension(ruleActions, 0);
  splitString(getCommandLine(), commandWords, " ", 1);
  sourceFileName = dimensionSize(commandWords, 0) < 2 ? StringValue("testmy.qsrc") : element(commandWords, 1);
}

void readRules() {
  readLinesWithoutComments(2, StringValue("Kerfin.keys"), rules);
  // A rule does not change while the lines are re-indented, so its words are split once here
  // rather than again for every line.
  const int ruleCount = dimensionSize(rules, 0);
  dimension(ruleWordCounts, ruleCount);
  dimension(ruleFirstWords, ruleCount);
  dimension(ruleActions, ruleCount);
  for (int r = 0; r < ruleCount; ++r) {
    const int words = splitString(element(rules, r), ruleWords, " ", 1);
    element(ruleWordCounts, r) = words;
    if (words >= 1) element(ruleFirstWords, r) = element(ruleWords, 0);
    if (words >= 2) element(ruleActions, r) = element(ruleWords, 1);
  }
}

void readSource() {
  // Each line is left-trimmed as it is read: the same lines as trimming them all afterwards,
  // without first keeping an untrimmed copy of every line.
  openFile(1, sourceFileName, 1);
  StringValue line;
  while (!endOfFile(1)) {
    readFileLine(1, line);
    append(sourceLines, trimLeft(line, WHITE_SPACE));
  }
  closeFile(1);
}

int lineCount() { return dimensionSize(sourceLines, 0); }

void reindentLine(int index) {
  StringValue& line = element(sourceLines, index);
  lineHandled = 0;
  splitString(line, lineWords, " ", 1);
  if (dimensionSize(lineWords, 0) >= 1) {
    const int ruleCount = dimensionSize(rules, 0);
    for (int r = 0; r < ruleCount; ++r) {
      const int words = element(ruleWordCounts, r);
      if (words == 0) continue;
      if (element(ruleFirstWords, r) == element(lineWords, 0)) {
        if (words >= 2) {
          applyRule(line, element(ruleActions, r));
        } else {
          // A rule without an action word ends the program here: its word 1 is out of bounds.
          splitString(element(rules, r), ruleWords, " ", 1);
          applyRule(line, element(ruleWords, 1));
        }
      }
    }
  }
  if (lineHandled == 0) line = indentPrefix + line;
}

void drawLine(int index) {
  lineY = lineY + 20;
  printText(element(sourceLines, index), 0, lineY, 0);
}

// The lines go to the file in pieces of about 64 KiB, each line followed by "\r\n": the same
// bytes as a line end written after every line, but the runtime hands each write command
// straight to the OS, and two writes a line would cost a million-line source two million
// system calls.
void writeOutput() {
  constexpr uint32_t PIECE_SIZE = 64 * 1024;
  openFile(1, StringValue("KerfinOut.qsrc"), 0);
  const int count = dimensionSize(sourceLines, 0);
  StringValue piece;
  for (int i = 0; i < count; ++i) {
    piece.append(element(sourceLines, i)).append("\r\n");
    if (piece.length >= PIECE_SIZE) {
      writeText(1, piece);
      piece = "";
    }
  }
  writeText(1, piece);
  closeFile(1);
}

int fillZero() {
  indentPrefix = "";
  return 0;
}

int fillLess() {
  shortenPrefix();
  return 0;
}

int fillMore() {
  lengthenPrefix();
  return 0;
}

}  // namespace vantrel::kerfin
