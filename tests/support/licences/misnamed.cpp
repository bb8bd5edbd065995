// SPDX-License-Identifier: CC-BY-SA-4.0
// A program file that names the course's licence.
int misnamed = 0;
