// The current data list and its three reads.
#include "core/data_lists.h"

#include <cstdlib>

#include "core/errors.h"
#include "core/math_commands.h"

namespace vantrel {

namespace {

// All three reads share this list; restoreData sets it, and nextItem advances its read position.
DataList* current = nullptr;

// Ends the program with out of data when no list is current or the position lies outside
// 0..itemCount - 1. Otherwise it returns the item and moves on by one.
const DataItem& nextItem() {
  if (current == nullptr || current->readPosition < 0 ||
      current->readPosition >= current->itemCount) {
    failFatally(ERR_OUT_OF_DATA);
  }
  return current->items[current->readPosition++];
}

}  // namespace

DataList* currentDataList() { return current; }

void restoreData(DataList* list) {
  // Rewinds the list to its first item; a null list makes the next read fail.
  if (list != nullptr) list->readPosition = 0;
  current = list;
}

void readDataText(StringValue& out) {
  const DataItem& item = nextItem();
  StringValue result = item.text != nullptr ? StringValue(item.text) : numberToText(item.value);
  out.swap(result);
}

void readDataNumber(double& out) {
  const DataItem& item = nextItem();
  // Text items go through atof, so text that is not a number reads as 0.
  out = item.text != nullptr ? std::atof(item.text) : item.value;
}

void readDataInt(int& out) {
  const DataItem& item = nextItem();
  out = item.text != nullptr ? textToInt(item.text) : truncateToInt(item.value);
}

}  // namespace vantrel
