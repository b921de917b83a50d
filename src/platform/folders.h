#pragma once
// Folders the program keeps its own files in, and the folders it proposes to the user.
// Every location honours an environment override so tests never touch a real home:
//   TIVORE_DOCUMENTS_DIR   the documents folder
//   TIVORE_SAVE_FOLDER     the default folder of save dialogs and folder pickers
// The data folder follows "ProgramData", then "APPDATA", then the home folder, as on Windows.
#include <QString>

namespace platform {

// Name of the program's own data folder inside the data-folder base.
inline constexpr const char *NOME_PASTA_DADOS = "RurOzezeVuviv";

// "ProgramData" when set, else "APPDATA" when set, else the user's home folder.
QString data_folder_base();

// data_folder_base() + NOME_PASTA_DADOS. When `criar` is true the folder is created on first use and
// marked hidden; an empty text is returned when it cannot be created.
QString data_folder(bool criar = true);

// The folder of the program's intent records ("intents"): this user's own. On
// Windows it lies in the user's local application data (the data folder is
// shared by every user of the machine there), elsewhere in the data folder.
// When `criar` is true it is created with owner-only permissions (and an
// existing one is narrowed to them); an empty text when it cannot be created.
QString pasta_intencoes(bool criar);

// Whether `caminho` belongs to this user and no one else may write into it (on
// Linux: its owner is this user and it has no group or other write permission).
// False with `motivo` set otherwise.
bool somente_do_usuario(const QString &caminho, QString *motivo = nullptr);

// The user's documents folder (Windows: the known folder; Linux: the XDG documents folder, else ~/Documents).
QString documents_folder();

// The default folder of save dialogs and folder pickers: "C:\" on Windows, the home folder on Linux.
QString default_save_folder();

// Marks a file or folder hidden. Windows sets the attribute; on Linux a dot-less name cannot be hidden
// without renaming it, so this does nothing and reports success.
bool set_hidden(const QString &path);

} // namespace platform
