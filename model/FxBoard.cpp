/*
 * Builds the board around an engine, player and dialogs it references but does not own.
 */
#include "model/FxBoard.h"

FxBoard::FxBoard(ModelCore core, Hooks hooks)
    : engine_(core.engine), store_(std::move(core.store)), player_(core.player), dialogs_(core.dialogs),
      bump_(std::move(core.bump)), life_(std::move(core.life)), hooks_(std::move(hooks))
{
}

FxBoard::~FxBoard() = default;
