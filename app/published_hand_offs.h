#pragma once

namespace Aurivander {

// Connects the result screens' sibling-app buttons to the sibling apps' own hand-off classes: oskira, polivant,
// tamberly and trevannamultitrack hand over sound, denoira, lumbrose and glanzet video. The result screens
// cannot see the hand-off classes themselves (they live in the menu's package), so the composition root joins
// them. Main thread, once at start-up.
void installPublishedHandOffs();

} // namespace Aurivander
