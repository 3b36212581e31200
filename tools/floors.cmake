# The floors' folders and what each folder may include besides itself: read by the include check
# (tools/check_includes.cmake) and by the build, which runs the check again when a file of these
# folders changes. The screens stand on the Register screen's folder and never on one another.
set(BALANZ_MAY_encoding "")
set(BALANZ_MAY_core encoding)
set(BALANZ_MAY_console encoding)
set(BALANZ_MAY_shell core console encoding)
set(BALANZ_MAY_register shell core console encoding)
set(BALANZ_MAY_entries register shell core console encoding)
set(BALANZ_MAY_dialogs register shell core console encoding)
set(BALANZ_MAY_reports register shell core console encoding)
set(BALANZ_MAY_program register entries dialogs reports shell core console encoding)
set(BALANZ_MAY_exchange core encoding)
set(BALANZ_MAY_cli exchange core encoding)
set(BALANZ_MAY_testing console encoding)
set(BALANZ_FLOORED_FOLDERS encoding core console shell register entries dialogs reports program exchange cli testing)
# Folders whose includes are checked only for being relative: they may include any floor.
set(BALANZ_UNFLOORED_FOLDERS tests bench)
