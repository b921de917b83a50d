#pragma once
// The end of a run that failed, as every page shows it: one log line with the cause and an
// "Error" box, in place of the run's result texts.
#include "base/desfecho.h"

#include <QString>

class AreaLog;
class JanelaDasPaginas;
class QWidget;

// When `fim` is a failure: logs "[ERROR] <execucao> failed: <cause>", shows the box and returns
// true (the caller then shows none of its result texts). Else does nothing and returns false.
// `execucao` names the run as the sentence needs it ("The duplicate removal").
bool mostrar_se_falhou(QWidget *pai, AreaLog *log, const FimExecucao &fim, const QString &execucao,
                       const QString &conselho = QString());
// The same for a page: the log line goes to the window's shared log.
bool mostrar_se_falhou(QWidget *pai, JanelaDasPaginas &janela, const FimExecucao &fim, const QString &execucao,
                       const QString &conselho = QString());
