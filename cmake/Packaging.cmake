# Debian packages, one per component: rec-common, rec-server, rec-desktop.
#   cpack -G DEB   (in the build folder) writes them into the build folder.
set(CPACK_PACKAGE_NAME rec22000)
set(CPACK_PACKAGE_VENDOR "rec22000")
set(CPACK_PACKAGE_CONTACT "Equipe de contas a receber <contas-a-receber@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Histórico de renegociações financeiras de contas a receber")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL common server desktop)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our private libraries are found through the RPATH, not the system's folders.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/lib)

set(CPACK_DEBIAN_COMMON_PACKAGE_NAME rec-common)
set(CPACK_DEBIAN_COMMON_DESCRIPTION
  "Bibliotecas comuns do sistema de contas a receber\n Data e hora, conjuntos de dados em memória, acesso ao banco e a conexão com o servidor de aplicação, usados pelo servidor e pelo desktop.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME rec-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "rec-common (= ${PROJECT_VERSION}), adduser, libqt6sql6-sqlite, libqt6sql6-ibase, libsystemd0")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "firebird3.0-server")
set(CPACK_DEBIAN_SERVER_DESCRIPTION
  "Servidor de aplicação das renegociações de contas a receber\n Atende o histórico de renegociações financeiras por TCP (TLS fora da máquina local), com um serviço do systemd que roda como usuário próprio. Inclui rec-seed, que cria o banco, e rec-admin, que faz as cópias de segurança do banco, restaura-as e confere o banco, com um timer do systemd para a cópia diária.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/server/postinst
  ${CMAKE_SOURCE_DIR}/packaging/server/prerm
  ${CMAKE_SOURCE_DIR}/packaging/server/postrm
  ${CMAKE_SOURCE_DIR}/packaging/server/conffiles)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME rec-desktop)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "rec-common (= ${PROJECT_VERSION}), libqt6sql6-sqlite, libqt6sql6-ibase, libqt6charts6")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS "qt6-translations-l10n")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
  "Desktop de contas a receber: histórico de renegociações\n O programa rec-host, com login e janela principal, o módulo de telas do histórico de renegociações financeiras com clientes e as bibliotecas que ele requer: unidades gerais, gravação de arquivos e relatórios.")

set(CPACK_COMPONENT_COMMON_DISPLAY_NAME "Bibliotecas comuns")
set(CPACK_COMPONENT_SERVER_DEPENDS common)
set(CPACK_COMPONENT_DESKTOP_DEPENDS common)

include(CPack)
