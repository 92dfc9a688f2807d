# Gives each test program a settings folder of its own, made afresh for each
# run of the tests (ctest's fixture "test_settings"), as XDG_CONFIG_HOME:
# the program's settings (store/settings/programsettings.h) of one test
# never reach another, nor the user's own ~/.config. A fresh folder is a
# first start but for one choice: new item texts go to 未分类 without the
# question's box, as a user who turned it off, since a test that types
# entries does not answer a modal box. The tests of the question use a
# folder of their own without it.
#
# Run by ctest as: cmake -D folder=… -D names=a,b,c -P testsettings.cmake
string(REPLACE "," ";" names "${names}")
file(REMOVE_RECURSE "${folder}")
foreach(name IN LISTS names)
  file(WRITE "${folder}/${name}/Ledgora/Ledgora.conf" "[categories]\naskNewItem=false\n")
endforeach()
