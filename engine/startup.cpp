// Start-up: every table the engine needs, built once in a fixed order, the
// two hooks the board calls upward, and the first new game.
#include "engine/engine.h"

namespace {

// The set-up check evaluates the new position in full, so that its attack
// sets exist before the first move is generated.
void evaluateAfterSetup() { evaluateOpen(); }

}  // namespace

// Builds the tables in dependency order (the keys need the seed, the
// piece-square tables feed the set-up check) and sets up a new game.
void initEngine() {
  // Step 2. The key generator's seed.
  randomSeed = 1;
  // Step 3. The pawn hash.
  allocatePawnHash();
  // Step 4. The transposition table and the PV hash start empty (a new
  // table comes zeroed from the kernel; a second call clears both).
  allocateHashTable();
  // Step 5. Neutral history scores.
  initHistory();
  // Step 6. The capture ordering.
  initCaptureOrder();
  // Step 7. Attack tables, masks, keys and the king-shelter records.
  initTables();
  initKingShelter();
  // Step 8. The material table.
  buildMaterialTable();
  // Step 9. The piece-square tables and the KPK bitbases; the hooks the board
  // calls upward.
  buildPieceSquareTables();
  buildKpkBitbases();
  setupEvaluateHook = evaluateAfterSetup;
  periodicCheckHook = periodicCheck;
  // Step 10. A new game, less the clearing of the transposition table and
  // the history that steps 4 and 5 have just done (a new table is zero).
  setupStartPosition();
  clearEvalCache();
  clearGainTable();
}
