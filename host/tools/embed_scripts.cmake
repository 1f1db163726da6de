# Writes the host's page scripts into a C++ source as raw string literals.
file(READ "${BRIDGE}" bridge)
file(READ "${LINKS}" links)
file(WRITE "${OUT}" "// Generated from host/app/*.js at build time.\n#include \"app/page_scripts.h\"\n\nnamespace vaelo::host {\nconst std::string_view kPageBridgeScript = R\"vaelo_js(${bridge})vaelo_js\";\nconst std::string_view kLinkClickScript = R\"vaelo_js(${links})vaelo_js\";\n}  // namespace vaelo::host\n")
