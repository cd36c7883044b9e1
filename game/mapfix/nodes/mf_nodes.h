// Node analysis: the subsectors (and the things in them) whose sector the
// surrounding lines call for.
#pragma once

namespace mapfix {

int FixWrongHeightSubsectors();
int FixStepSubsectors1();
int FixStepSubsectors2();
int FixWrongSectorSubsectors();
int FixCrossingLines();
int FixOrphanedSubsectors();
int FixReversedDoorSubsectors();

}  // namespace mapfix
