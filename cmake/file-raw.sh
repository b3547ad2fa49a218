#!/bin/sh
# `file` as CPack's Debian generator runs it, but with file names as they are: the generator runs
# it under LC_ALL=C, where `file` writes every byte beyond ASCII of a name as an octal escape, and
# then hands the escaped name, which names no file, to dpkg-shlibdeps.
exec file --raw "$@"
