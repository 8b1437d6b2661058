#!/bin/sh
# Stands in for the SSH client in the extraction test.
echo "fake client $*"
