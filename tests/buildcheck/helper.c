/* Returns a constant zero, which main hands on as its result. */
int helper(void)
{
    return 0;
}
