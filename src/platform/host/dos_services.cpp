// The INT 21h and INT 2Fh register services of the emulated DOS (first version).
#include "platform/host/dos_services.h"

#include "platform/dosfile.h"
#include "platform/pc.h"

namespace host {

void StartDos(const DosOptions& /*Options*/) {}
void StopDos() {}
void DosInterrupt(Registers& Regs) {
  Regs.AX = DosError::InvalidFunction;
  Regs.Flags |= CarryFlag;
}
void MultiplexInterrupt(Registers& /*Regs*/) {}

}  // namespace host
