/*
 * Adds log text through a separate cursor with empty formats, so markup stays literal and earlier
 * formatting is not inherited.
 */
#include "base/ui/area_log.h"

#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

AreaLog::AreaLog(QWidget *parent) : QTextEdit(parent) {}

void AreaLog::append(const QString &texto) {
    QScrollBar *barra = verticalScrollBar();
    // Read before inserting, since new text raises the maximum; a view too short to scroll counts
    // as at its end.
    const bool no_fim = barra->value() >= barra->maximum();
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(texto, QTextCharFormat());
    cursor.endEditBlock();
    if (no_fim)
        barra->setValue(barra->maximum());
}
