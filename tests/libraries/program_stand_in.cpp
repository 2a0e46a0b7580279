// What a program supplies to the runtime's entry, so that the entry library links alone.
#include "app/application.h"

namespace vantrel::application {

void applyProjectSettings() {}
int applicationMain() { return 0; }
const NamedFunction namedFunctions[] = {{nullptr, nullptr}};
StringValue buildStamp() { return StringValue(); }
StringValue buildIdentifier() { return StringValue(); }
StringValue buildVersion() { return StringValue(); }

}  // namespace vantrel::application
