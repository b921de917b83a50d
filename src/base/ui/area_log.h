#pragma once
// The main window's log area: a read-only text view whose append() always adds plain text.
// Log lines carry names taken from mail and from disk (subjects, attachment and folder names), which
// QTextEdit::append would render as rich text when they look like markup.
#include <QTextEdit>

class AreaLog : public QTextEdit {
    Q_OBJECT
public:
    explicit AreaLog(QWidget *parent = nullptr);

public Q_SLOTS:
    // A new paragraph holding `texto` as plain text ("\n" inside it starts further paragraphs), at the
    // end; the view follows it when it was showing the end.
    void append(const QString &texto);
};
