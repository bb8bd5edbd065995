// A source file that forgot to name its licence.
int planted = 0;
