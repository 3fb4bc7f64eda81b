/*
 * Turns an errno met on a file into one Portuguese sentence, chosen by the error and by what was
 * being done with the file. FailOnFile throws that sentence. The error is passed as a number, so
 * later calls that change errno do not affect the message.
 */
#include "FileFailure.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "StagedFile.h"
#include "rtl/Exceptions.h"

namespace admin {
namespace {

bool Writes(FileUse use) { return use == FileUse::WriteBackup || use == FileUse::WriteDatabase; }

}  // namespace

std::string FileFailureText(int error, const std::string& path, FileUse use) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return "Não há espaço em disco para gravar " + path + ": libere espaço ou grave em outro disco.";
    case EROFS: return "O disco de " + path + " está montado somente para leitura.";
    case EACCES:
    case EPERM:
        // Creating a file takes permission on its folder, so a refused write names the folder,
        // while a refused read names the file itself.
        if (Writes(use))
            return "Sem permissão para gravar em " + FolderOf(path) +
                   ": rode o comando como o dono da pasta (por exemplo, sudo -u rec-server rec-admin ...).";
        return "Sem permissão para ler " + path +
               ": rode o comando como o dono do arquivo (por exemplo, sudo -u rec-server rec-admin ...).";
    case ENOENT:
    case ENOTDIR:
        // A file about to be written need not exist, so when writing these errors point to the
        // folder; when reading, to the file.
        switch (use) {
        case FileUse::ReadBackup: return "A cópia de segurança " + path + " não existe.";
        case FileUse::ReadDatabase: return "O banco de dados " + path + " não existe.";
        case FileUse::WriteBackup:
        case FileUse::WriteDatabase: return "A pasta " + FolderOf(path) + " não existe.";
        }
        break;
    case EEXIST: return "O arquivo " + path + " já existe: escolha outro nome ou apague-o antes.";
    default: break;
    }
    return std::string(Writes(use) ? "Não foi possível gravar " : "Não foi possível ler ") + path + ": " +
           std::strerror(error) + ".";
}

void FailOnFile(int error, const std::string& path, FileUse use) {
    throw rtl::Exception(FileFailureText(error, path, use));
}

}  // namespace admin
