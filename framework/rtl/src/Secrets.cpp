/*
 * Reads a password as one line of a file or as the value of an environment variable, throwing when
 * the source cannot be opened or is not defined.
 */
#include "rtl/Secrets.h"

#include <cstdlib>
#include <fstream>

#include "rtl/Exceptions.h"

namespace rtl {

std::string SecretFromFile(const std::string& path, const std::string& what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Não foi possível ler o arquivo de senha " + what + ": " + path);
    std::string line;
    // Binary mode leaves the "\r" of a CRLF line in place, so the loop below strips it.
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

std::string SecretFromVariable(const std::string& name, const std::string& what) {
    if (name.empty()) throw Exception("Informe o nome da variável com a senha " + what + ".");
    const char* value = std::getenv(name.c_str());
    if (!value) throw Exception("A variável de ambiente " + name + " (senha " + what + ") não está definida.");
    return value;
}

}  // namespace rtl
