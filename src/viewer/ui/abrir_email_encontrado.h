#pragma once
// Opening a found message in the viewer, shared by every list of found messages
// (Find Emails, the vault search, Missing?).
#include "search/found_email.h"

class QWidget;

// Reads the message again from its file (it may have changed since the search)
// and shows it modally in the viewer, parented to `pai`. A wait cursor and a
// loading notice are shown while it is read and undone on every way out; a
// message that can't be read again gives "Error" ("Failed to open the email: …").
void abrir_email_encontrado(QWidget *pai, const FoundEmail &encontrado);
