#pragma once

namespace qorva {

struct RunContext;

void AllocateStore(RunContext& ctx);
void ClearSessionFiles(RunContext& ctx);
void ReleaseStore(RunContext& ctx);

}  // namespace qorva
