// RegRead and RegWrite: the window's settings kept in the registry between runs.
#include "app/TfMain.h"

namespace quorvel {

void TfMain::RegRead() {}

void TfMain::RegWrite() {}

} // namespace quorvel
