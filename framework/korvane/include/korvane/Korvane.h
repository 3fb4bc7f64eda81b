#pragma once
// Everything a screen module uses of the framework's components and routines.
#include "korvane/BtnPesquisa.h"
#include "korvane/BusyIndicator.h"
#include "korvane/ButtonFlat.h"
#include "korvane/DateEditPlus.h"
#include "korvane/ErrorMessage.h"
#include "korvane/HostContext.h"
#include "korvane/ListPicker.h"
#include "korvane/OperatorAccess.h"
#include "korvane/ServerResult.h"
#include "korvane/TextRoutines.h"
