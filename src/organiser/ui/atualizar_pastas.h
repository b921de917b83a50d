#pragma once
class AbaOrganizacao;

// After an action that created, filled or emptied mail folders (a transfer, the
// archive skeleton or a new year, a restore or an export into Local Folders, a
// slimming run), the Organisation screens that list folders are read again from
// disk: the folder tree, and the source picker when it was already filled.
void atualizar_telas_de_pastas(AbaOrganizacao *aba);
